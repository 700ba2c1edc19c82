# Marks the sources of the given JUCE modules as headers in the calling
# directory: a target there that links a module then compiles none of its
# sources, which the program that links the target compiles once for all.
function(varnock_module_sources_as_headers)
    foreach(module IN LISTS ARGN)
        get_target_property(module_sources juce::${module} INTERFACE_SOURCES)

        foreach(source IN LISTS module_sources)
            if(source MATCHES "\\.(c|cpp|mm|m|r)$")
                set_source_files_properties("${source}" PROPERTIES HEADER_FILE_ONLY TRUE)
            endif()
        endforeach()
    endforeach()
endfunction()
