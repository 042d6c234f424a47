# The module-definition (.def) files of the gateway library's entry points, made from their one
# list (api/entry_point_list.h): the library's exports, the import library by ordinal, the fakes.
# A change of the list configures again, and so rewrites the files.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/entry_point_list.h)

# Writes OUTPUT: LIBRARY, then EXPORTS with one line per entry point at its ordinal.
#   smsdesk_entry_points_def(OUTPUT LIBRARY name [IMPORT] [UNDER_SLOT_NAMES] [WITHOUT name...]
#                            [MORE line...])
# IMPORT: the entries of an import library by ordinal only (NONAME), under the names the
#   callers' objects use: on i686 decorated as stdcall (TELVORA_Send@24).
# UNDER_SLOT_NAMES: exported under the programs' slot names (send = TELVORA_Send), so that only
#   the ordinals say which function is which.
# WITHOUT: entry points left out. MORE: lines added after them.
function(smsdesk_entry_points_def output)
    cmake_parse_arguments(PARSE_ARGV 1 def "IMPORT;UNDER_SLOT_NAMES" "LIBRARY" "WITHOUT;MORE")
    file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/entry_point_list.h lines
         REGEX "^TELVORA_ENTRY_POINT\\(")
    set(entries "")
    set(ordinals "")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES
           "^TELVORA_ENTRY_POINT\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+), *([0-9]+), *([0-9]+),")
            message(FATAL_ERROR "api/entry_point_list.h: cannot read the entry point of: ${line}")
        endif()
        set(name ${CMAKE_MATCH_1})
        set(slot ${CMAKE_MATCH_2})
        set(ordinal ${CMAKE_MATCH_3})
        set(bytes ${CMAKE_MATCH_4})
        if(ordinal IN_LIST ordinals)
            message(FATAL_ERROR "api/entry_point_list.h: ordinal ${ordinal} is given twice")
        endif()
        list(APPEND ordinals ${ordinal})
        if(name IN_LIST def_WITHOUT)
            continue()
        endif()
        if(def_IMPORT)
            if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
                string(APPEND name "@${bytes}")
            endif()
            string(APPEND entries "    ${name} @${ordinal} NONAME\n")
        elseif(def_UNDER_SLOT_NAMES)
            string(APPEND entries "    ${slot} = ${name} @${ordinal}\n")
        else()
            string(APPEND entries "    ${name} @${ordinal}\n")
        endif()
    endforeach()
    foreach(line IN LISTS def_MORE)
        string(APPEND entries "    ${line}\n")
    endforeach()
    # Written only when it changes, so that what is linked with it is not rebuilt for nothing.
    set(text "; Made from api/entry_point_list.h.\nLIBRARY ${def_LIBRARY}\nEXPORTS\n${entries}")
    set(old "")
    if(EXISTS ${output})
        file(READ ${output} old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE ${output} "${text}")
    endif()
endfunction()
