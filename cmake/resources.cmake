# Version information and the application manifest for a program or library of ours, and
# the icon for a program, attached to a target that another folder has already defined (a name
# that is no target is an error):
#   smsdesk_resources(TARGET DESCRIPTION "what the file is" [ICON] [PRIVATE_DLLS NAME...]
#                     [SYSTEM_CODE_PAGE])
# PRIVATE_DLLS are DLLs that a program takes from its own folder only: its manifest names them
# as files of the program, so that the loader looks for them there and nowhere else (not in
# the current folder, not on PATH), also for the imports it resolves before the program runs.
# A program runs with UTF-8 as its ANSI code page, unless SYSTEM_CODE_PAGE (a test build that
# shows what an older Windows does, which ignores the setting); a library's manifest does not
# decide it. The .rc and the manifest are written to the build folder from resources/version.rc.in and
# resources/smsdesk.manifest.
function(smsdesk_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "ICON;SYSTEM_CODE_PAGE" "DESCRIPTION" "PRIVATE_DLLS")
    set(resources ${PROJECT_SOURCE_DIR}/resources)
    get_target_property(type ${target} TYPE)
    get_target_property(output_name ${target} OUTPUT_NAME)
    if(NOT output_name)
        set(output_name ${target})
    endif()
    # A program's manifest is resource 1; a library's is 2 (the one its loader reads).
    if(type STREQUAL "EXECUTABLE")
        set(SMSDESK_RC_MANIFEST_ID 1)
        set(SMSDESK_RC_FILETYPE VFT_APP)
        set(SMSDESK_RC_FILE ${output_name}.exe)
    else()
        set(SMSDESK_RC_MANIFEST_ID 2)
        set(SMSDESK_RC_FILETYPE VFT_DLL)
        set(SMSDESK_RC_FILE ${output_name}.dll)
    endif()
    set(SMSDESK_MANIFEST_CODE_PAGE "")
    if(type STREQUAL "EXECUTABLE" AND NOT arg_SYSTEM_CODE_PAGE)
        set(SMSDESK_MANIFEST_CODE_PAGE "<activeCodePage \
xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>")
    endif()
    set(SMSDESK_RC_ICON "")
    if(arg_ICON)
        # Resource 1: the icon the window class loads.
        set(SMSDESK_RC_ICON "1 ICON \"${resources}/smsdesk.ico\"")
    endif()
    # Files of the program's own assembly, which then needs an identity of its own.
    set(private_files "")
    if(arg_PRIVATE_DLLS)
        list(APPEND private_files "<assemblyIdentity type=\"win32\" name=\"smsdesk.${output_name}\" \
version=\"${PROJECT_VERSION}.0\"/>")
    endif()
    foreach(dll ${arg_PRIVATE_DLLS})
        list(APPEND private_files "<file name=\"${dll}\"/>")
    endforeach()
    list(JOIN private_files "\n  " SMSDESK_MANIFEST_PRIVATE_FILES)
    set(SMSDESK_RC_MANIFEST ${CMAKE_BINARY_DIR}/resources/${target}.manifest)
    configure_file(${resources}/smsdesk.manifest ${SMSDESK_RC_MANIFEST} @ONLY)
    set(SMSDESK_RC_NAME ${output_name})
    set(SMSDESK_RC_DESCRIPTION "${arg_DESCRIPTION}")
    string(REPLACE "." "," SMSDESK_RC_VERSION_COMMAS "${PROJECT_VERSION}.0")
    set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
    configure_file(${resources}/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # windres reads the manifest and the icon; rebuild when they change.
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
        OBJECT_DEPENDS "${SMSDESK_RC_MANIFEST};${resources}/smsdesk.ico")
endfunction()
