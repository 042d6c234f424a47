# Import libraries that load a system DLL at the first call of one of its functions instead of
# with the module that imports it (the linker's delay-load, made by dlltool from the toolchain's
# own import library: every function it names).
#   smsdesk_delay_load_library(OUT_VAR crypt32 ws2_32 ...)
# sets OUT_VAR to the libraries, in that order; link them before anything that links the
# ordinary import library of the same DLL. A DLL that cannot be loaded at that first call
# ends the process with an exception: use it for DLLs that every Windows has.
#
# On i686 the DLLs are imported as usual: in the library linked with this toolchain's i386
# delay-load tables, a function's slot held a wrong address at run time (its first call jumped
# nowhere and the process ended), so the i686 build loads them with the library.
function(smsdesk_delay_load_library out)
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
        set(${out} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    set(made "")
    foreach(dll IN LISTS ARGN)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${dll}.a
                        OUTPUT_VARIABLE import_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND ${CMAKE_NM} ${import_lib}
                        OUTPUT_VARIABLE symbols RESULTS_VARIABLE failed)
        if(failed OR NOT EXISTS ${import_lib})
            message(FATAL_ERROR "no import library for ${dll}: ${import_lib}")
        endif()
        # Each function's import slot: __imp_Name.
        string(REGEX MATCHALL "I __imp_[A-Za-z0-9_]+" slots "${symbols}")
        set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
        foreach(slot IN LISTS slots)
            string(REGEX REPLACE "^I __imp_" "" name "${slot}")
            string(APPEND def "    ${name}\n")
        endforeach()
        set(def_file ${CMAKE_CURRENT_BINARY_DIR}/delay_${dll}.def)
        file(WRITE ${def_file} "${def}")
        set(lib ${CMAKE_CURRENT_BINARY_DIR}/libdelay_${dll}.a)
        add_custom_command(OUTPUT ${lib}
            COMMAND ${CMAKE_DLLTOOL} -d delay_${dll}.def -y libdelay_${dll}.a
                    -D ${dll}.dll
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
            DEPENDS ${def_file})
        add_custom_target(delay_${dll} DEPENDS ${lib})
        add_library(smsdesk_delay_${dll} STATIC IMPORTED)
        set_target_properties(smsdesk_delay_${dll} PROPERTIES IMPORTED_LOCATION ${lib})
        add_dependencies(smsdesk_delay_${dll} delay_${dll})
        list(APPEND made smsdesk_delay_${dll})
    endforeach()
    set(${out} ${made} PARENT_SCOPE)
endfunction()
