# The programs we ship. Each is named once, by a call after its target is defined:
#   smsdesk_shipped_program(TARGET BINDING loaded|linked DESCRIPTION "what the program is")
# BINDING says how the program finds TELVORA.dll: "loaded", it loads the library itself;
# "linked", the system loader binds it by ordinal before any of the program's code runs. The
# description names it in its version information and on its Start menu shortcut.
# The order of the calls is the order of the release, the installer and their checks;
# cmake/release.cmake writes the list out for them (programs.txt in the build folder, the
# installer's source).
function(smsdesk_shipped_program target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "BINDING;DESCRIPTION" "")
    if(NOT arg_BINDING MATCHES "^(loaded|linked)$" OR NOT arg_DESCRIPTION)
        message(FATAL_ERROR "smsdesk_shipped_program(${target}) needs BINDING loaded|linked "
                            "and a DESCRIPTION")
    endif()
    set(private_dlls "")
    if(arg_BINDING STREQUAL "linked")
        # The import is resolved before any of the program's code runs: only its manifest
        # keeps the loader from looking in the current folder and on PATH.
        set(private_dlls PRIVATE_DLLS TELVORA.dll)
    endif()
    smsdesk_resources(${target} DESCRIPTION "${arg_DESCRIPTION}" ICON ${private_dlls})
    set_target_properties(${target} PROPERTIES SMSDESK_BINDING ${arg_BINDING}
                                               SMSDESK_DESCRIPTION "${arg_DESCRIPTION}")
    set_property(GLOBAL APPEND PROPERTY SMSDESK_PROGRAMS ${target})
endfunction()

# The programs we ship as C++ wide string literals, for a test that goes through each of them:
#   smsdesk_program_names_literal(OUT) -> L"smsdesk",L"smsdesk-linked",...
# (call it after the list is complete: the tests are defined after the programs).
function(smsdesk_program_names_literal out)
    get_property(programs GLOBAL PROPERTY SMSDESK_PROGRAMS)
    list(TRANSFORM programs PREPEND "L\"")
    list(TRANSFORM programs APPEND "\"")
    list(JOIN programs "," literal)
    set(${out} "${literal}" PARENT_SCOPE)
endfunction()
