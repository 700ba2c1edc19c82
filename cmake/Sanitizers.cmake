# Sanitizer builds: VARNOCK_SANITIZE=address,undefined or VARNOCK_SANITIZE=thread
# instruments our library, the plug-in (its JUCE code included), the test
# program and whatever else links our library. The image generator runs during
# the build and stays as it is.
#
# Build these with CMAKE_BUILD_TYPE=RelWithDebInfo: JUCE's Release flags would
# put -O3 after ours. Line tables (-g1) are all a report's stack needs, and
# compile much faster than full debug information.

if(NOT VARNOCK_SANITIZE)
    return()
endif()

string(REPLACE "," ";" varnock_sanitizers "${VARNOCK_SANITIZE}")
foreach(sanitizer IN LISTS varnock_sanitizers)
    if(NOT sanitizer MATCHES "^(address|undefined|leak|thread)$")
        message(FATAL_ERROR "VARNOCK_SANITIZE: unknown sanitizer '${sanitizer}' (address, undefined, leak, thread)")
    endif()
endforeach()
if("thread" IN_LIST varnock_sanitizers AND ("address" IN_LIST varnock_sanitizers OR "leak" IN_LIST varnock_sanitizers))
    message(FATAL_ERROR "VARNOCK_SANITIZE: thread cannot be combined with address or leak")
endif()

set(VARNOCK_SANITIZER_COMPILE_OPTIONS
    -fsanitize=${VARNOCK_SANITIZE} -O1 -g1 -fno-omit-frame-pointer)
set(VARNOCK_SANITIZER_LINK_OPTIONS -fsanitize=${VARNOCK_SANITIZE})
if("undefined" IN_LIST varnock_sanitizers)
    # Undefined behaviour stops the test that hit it instead of scrolling past.
    list(APPEND VARNOCK_SANITIZER_COMPILE_OPTIONS -fno-sanitize-recover=undefined)
endif()

# Link-time optimisation would drop the instrumented objects' line tables and
# multiply the link time for nothing the sanitizers need.
set_target_properties(juce_recommended_lto_flags PROPERTIES
    INTERFACE_COMPILE_OPTIONS ""
    INTERFACE_LINK_LIBRARIES "")

function(varnock_apply_sanitizers)
    # Every target holding our code, plus every program that links it and
    # JUCE's LV2 manifest helper, which loads the built plug-in at build time.
    set(targets VarnockCore Varnock VarnockTests VarnockBenchmarks VarnockEditorSnapshots juce_lv2_helper)
    foreach(format IN ITEMS VST3 LV2 Standalone AU)
        list(APPEND targets Varnock_${format})
    endforeach()

    foreach(target IN LISTS targets)
        if(TARGET ${target})
            target_compile_options(${target} PRIVATE ${VARNOCK_SANITIZER_COMPILE_OPTIONS})
            target_link_options(${target} PRIVATE ${VARNOCK_SANITIZER_LINK_OPTIONS})
        endif()
    endforeach()

    # The test program's allocation probe keeps the sanitizer's allocator.
    if(TARGET VarnockTests)
        target_compile_definitions(VarnockTests PRIVATE VARNOCK_SANITIZER_BUILD=1)
    endif()
endfunction()

# The targets are made further down the root list file and in its
# subdirectories; flag them once they all exist.
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL varnock_apply_sanitizers)
