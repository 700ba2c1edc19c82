#include "AudioThreadProbe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

// A sanitizer that brings its own allocator must keep it: replacing the global
// operator new would hide mismatched new/delete pairs and heap errors from it.
// Those sanitizers report every allocation to a hook instead.
#if defined (VARNOCK_SANITIZER_BUILD) && (defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__))
 #define VARNOCK_PROBE_USES_SANITIZER_HOOKS 1
#else
 #define VARNOCK_PROBE_USES_SANITIZER_HOOKS 0
#endif

namespace
{
    thread_local bool allocationsCounted = false;
    thread_local bool locksCounted = false;
    thread_local AudioThreadProbe::Counts counts;
}

void AudioThreadProbe::countLocks (bool on)         { locksCounted = on; }
AudioThreadProbe::Counts AudioThreadProbe::read()   { return counts; }
void AudioThreadProbe::reset()                      { counts = {}; }

#if VARNOCK_PROBE_USES_SANITIZER_HOOKS

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                         void (*freeHook) (const volatile void*));

namespace
{
    // The hook also sees malloc, which the audio thread must not call either.
    void countAllocation (const volatile void*, std::size_t)
    {
        if (allocationsCounted)
            ++counts.allocations;
    }

    // The sanitizers take hooks only in pairs.
    void ignoreRelease (const volatile void*) {}
}

void AudioThreadProbe::countAllocations (bool on)
{
    // Installed on first use: before main the sanitizer may not be ready.
    // Should it refuse the hook, the probe's own self-test sees no allocation.
    static const auto installed = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreRelease);
    static_cast<void> (installed);

    allocationsCounted = on;
}

#else

namespace
{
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

void* operator new (std::size_t size)                                  { return allocate (size); }
void* operator new[] (std::size_t size)                                { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept  { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept                                { std::free (p); }
void operator delete[] (void* p) noexcept                              { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                   { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                 { std::free (p); }

#endif

// Interposes the C library's mutex lock for this program and the libraries it
// loads, so a lock taken anywhere on a counting thread is seen. Under the
// thread sanitizer the next definition is its own, which still sees the lock.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static const auto realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (locksCounted)
        ++counts.mutexLocks;

    return realLock (mutex);
}
