#include "AudioThreadProbe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
    thread_local bool allocationsCounted = false;
    thread_local bool locksCounted = false;
    thread_local AudioThreadProbe::Counts counts;

    void* allocate (std::size_t size)
    {
        if (allocationsCounted)
            ++counts.allocations;

        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }
}

void AudioThreadProbe::countAllocations (bool on)   { allocationsCounted = on; }
void AudioThreadProbe::countLocks (bool on)         { locksCounted = on; }
AudioThreadProbe::Counts AudioThreadProbe::read()   { return counts; }
void AudioThreadProbe::reset()                      { counts = {}; }

void* operator new (std::size_t size)                                  { return allocate (size); }
void* operator new[] (std::size_t size)                                { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept  { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept                                { std::free (p); }
void operator delete[] (void* p) noexcept                              { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                 { std::free (p); }

// Interposes the C library's mutex lock for this program and the libraries it
// loads, so a lock taken anywhere on a counting thread is seen.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static const auto realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (locksCounted)
        ++counts.mutexLocks;

    return realLock (mutex);
}
