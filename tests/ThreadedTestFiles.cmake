# Finds the test files whose tests start threads: the thread sanitizer pass
# builds and runs these alone. The list is read from the sources, so a new test
# file that starts a thread joins the pass without anyone keeping a list.
#
# A file belongs to the pass when it names a way to start a thread: the
# standard library's or the framework's own, a test helper that starts one
# (below), a hosted plug-in, whose bundle runs its own message thread and
# hand-over beside the host's, keys typed through the X server, which the real
# key capture receives on a thread of its own, or the image loader's own
# calls, which decode on a thread of the loader's.
#
# varnock_find_threaded_test_files (<output variable> <test sources...>)

# The ways our tests, and the framework, start a thread.
set(varnock_thread_starters
    "std::j?thread[^:a-z_]"             # std::thread t (...), std::vector<std::thread>; not std::thread::id
    "std::async[ (]"
    "pthread_create"
    "juce::Thread::launch"
    "juce::ThreadPool"
    "(public|private|protected) juce::Thread[ ,{]"
    "juce::TimeSliceThread"
    "createInstanceFromDescription|createPluginInstance"    # the hosted plug-in's threads
    "EmbeddedImageLoader::")                                 # decodes on a thread of its own

# Test helpers (tests/*.h) that start a thread, each with the names through
# which a test starts it. A helper that starts a thread, directly or through
# another helper, and is missing here stops the configuration: the tests that
# use it would otherwise leave the pass unnoticed.
set(varnock_thread_starting_helpers
    "TestHelpers.h=runOnOtherThread"
    "FakeKeyCapture.h=FakeKeyboard"                          # sends every key from a thread of its own
    "HeldTriggerFixture.h=HeldTriggerFixture\\.h|hostOnRenderThread"    # its fixture holds a FakeKeyboard
    "XTestKeyboard.h=XTestKeyboard")                         # its keys reach the real capture's own thread

# Files that start threads but whose subject the thread sanitizer cannot
# judge, each with its reason.
set(varnock_thread_sanitizer_exclusions
    # Its children exit with an instance loaded, as a host may: the framework's
    # static timer lock is destroyed at exit while the framework's own timer
    # thread still takes it, which the sanitizer rightly reports in every
    # child. The address pass checks that such an exit is clean.
    HostExitTests.cpp)

function(varnock_find_threaded_test_files output)
    set(starters ${varnock_thread_starters})
    set(known_helpers)

    foreach(entry IN LISTS varnock_thread_starting_helpers)
        string(REGEX MATCH "^([^=]+)=(.+)$" pair "${entry}")
        list(APPEND known_helpers "${CMAKE_MATCH_1}")
        list(APPEND starters "${CMAKE_MATCH_2}")
    endforeach()

    list(JOIN starters "|" starter_pattern)

    # Every helper that starts a thread, by any of the ways above, must be known.
    file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    set(scanned ${helpers})

    foreach(helper IN LISTS helpers)
        get_filename_component(helper_name "${helper}" NAME)
        file(READ "${helper}" text)

        if(text MATCHES "${starter_pattern}" AND NOT helper_name IN_LIST known_helpers)
            message(FATAL_ERROR
                "tests/${helper_name} starts a thread ('${CMAKE_MATCH_0}'): name it in varnock_thread_starting_helpers "
                "(tests/ThreadedTestFiles.cmake) with the names through which tests start it, so that they join the "
                "thread sanitizer pass")
        endif()
    endforeach()

    set(threaded)

    foreach(source IN LISTS ARGN)
        list(APPEND scanned "${source}")
        get_filename_component(source_name "${source}" NAME)
        file(READ "${source}" text)

        if(text MATCHES "${starter_pattern}" AND NOT source_name IN_LIST varnock_thread_sanitizer_exclusions)
            list(APPEND threaded "${source}")
        endif()
    endforeach()

    # An edit that starts or stops a thread changes the list: configure again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scanned})
    set(${output} ${threaded} PARENT_SCOPE)
endfunction()
