# Import libraries that load a system DLL at the first call of one of its functions instead of
# with the module that imports it (the linker's delay-load, made by dlltool from the toolchain's
# own import library: every function it names).
#   smsdesk_delay_load_library(OUT_VAR crypt32 ws2_32 ...)
# sets OUT_VAR to the libraries, in that order; link them before anything that links the
# ordinary import library of the same DLL. A DLL that cannot be loaded at that first call
# ends the process with an exception: use it for DLLs that every Windows has.
#
# i686: the linker drops the code of an import-library function whose own name nothing calls
# (code reaches a DLL's function through its slot, __imp__Name@bytes, not through that name).
# An ordinary import does not need that code, but a delayed one does: its slot first points
# into it. Left there, the function's first call jumps nowhere. So on i686 the archives that
# call delayed functions are named too:
#   smsdesk_keep_delayed_functions(TARGET archive...)
# after TARGET (a static library) is built, lists the delayed functions that TARGET or one of
# the archives calls, and makes every program or DLL that links TARGET keep their code.
function(smsdesk_delay_load_library out)
    set(made "")
    set(slots_file ${CMAKE_CURRENT_BINARY_DIR}/delay_slots.txt)
    file(WRITE ${slots_file} "")
    foreach(dll IN LISTS ARGN)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${dll}.a
                        OUTPUT_VARIABLE import_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND ${CMAKE_NM} ${import_lib}
                        OUTPUT_VARIABLE symbols RESULTS_VARIABLE failed)
        if(failed OR NOT EXISTS ${import_lib})
            message(FATAL_ERROR "no import library for ${dll}: ${import_lib}")
        endif()
        # Each function's slot: __imp_Name, or on i686 __imp__Name@bytes (stdcall) or
        # __imp__Name (cdecl). The .def names it without the leading underscore, and dlltool -k
        # imports it by its bare name, as the DLL exports it.
        string(REGEX MATCHALL "I __imp_[A-Za-z0-9_@]+" slots "${symbols}")
        set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
        foreach(slot IN LISTS slots)
            # (One character at a time: a REGEX REPLACE anchored at ^ goes on replacing.)
            string(SUBSTRING "${slot}" 2 -1 slot)
            string(SUBSTRING "${slot}" 6 -1 name)
            if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
                string(SUBSTRING "${name}" 1 -1 name)
                file(APPEND ${slots_file} "${slot}\n")
            endif()
            string(APPEND def "    ${name}\n")
        endforeach()
        set(def_file ${CMAKE_CURRENT_BINARY_DIR}/delay_${dll}.def)
        file(WRITE ${def_file} "${def}")
        set(lib ${CMAKE_CURRENT_BINARY_DIR}/libdelay_${dll}.a)
        set(kill_at "")
        if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
            set(kill_at -k)
        endif()
        add_custom_command(OUTPUT ${lib}
            COMMAND ${CMAKE_DLLTOOL} ${kill_at} -d delay_${dll}.def -y libdelay_${dll}.a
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

function(smsdesk_keep_delayed_functions target)
    if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
        return()
    endif()
    set(kept ${CMAKE_CURRENT_BINARY_DIR}/${target}_delayed_functions.rsp)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM}
                "-DARCHIVES=$<TARGET_FILE:${target}>;${ARGN}"
                -DSLOTS=${CMAKE_CURRENT_BINARY_DIR}/delay_slots.txt -DOUT=${kept}
                -P ${PROJECT_SOURCE_DIR}/cmake/delayed_functions.cmake
        VERBATIM)
    target_link_options(${target} INTERFACE "LINKER:@${kept}")
endfunction()
