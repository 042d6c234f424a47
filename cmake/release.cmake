# The release zip of this build, made by CPack's ZIP generator (make dist runs it for both
# builds, through scripts/dist.sh): smsdesk-VERSION-ARCH.zip holds, with no folder around
# them, the programs we ship (cmake/programs.cmake), TELVORA.dll, and the two texts for Windows
# users (CRLF line ends): README.txt and TELVORA.ini.example.
# Packing takes the build as it is (make dist builds first): it does not build.
get_property(SMSDESK_PROGRAMS GLOBAL PROPERTY SMSDESK_PROGRAMS)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS ${SMSDESK_PROGRAMS} RUNTIME DESTINATION .)
# The library alone, without its import library.
install(FILES $<TARGET_FILE:telvora> DESTINATION .)

set(VERSION ${PROJECT_VERSION})
foreach(text README.txt TELVORA.ini.example)
    configure_file(${PROJECT_SOURCE_DIR}/resources/dist/${text} ${CMAKE_BINARY_DIR}/release/${text}
                   @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/release/${text} DESTINATION .)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME smsdesk)
set(CPACK_PACKAGE_FILE_NAME smsdesk-${PROJECT_VERSION}-${SMSDESK_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)

# The list for the scripts: programs.txt in the build folder, one program a line,
#   NAME BINDING FILE
# with FILE the built program, from the build folder (make run, the i686 check, the release
# checks and the installer package read it).
set(lines "")
foreach(program ${SMSDESK_PROGRAMS})
    get_target_property(binding ${program} SMSDESK_BINDING)
    string(APPEND lines
           "${program} ${binding} $<PATH:RELATIVE_PATH,$<TARGET_FILE:${program}>,${CMAKE_BINARY_DIR}>\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/programs.txt CONTENT "${lines}")

# The installer's source, its programs filled in from the list: release/smsdesk.wxs, which
# scripts/msi.sh builds the package from. A Windows Installer identifier takes no "-".
set(files "")
set(shortcuts "")
set(refs "")
foreach(program ${SMSDESK_PROGRAMS})
    string(REPLACE "-" "_" id ${program})
    get_target_property(description ${program} SMSDESK_DESCRIPTION)
    list(APPEND files "\
          <Component Id=\"${id}.exe\" Guid=\"*\" Win64=\"$(var.Win64)\">
            <File Id=\"${id}.exe\" Source=\"${program}.exe\" KeyPath=\"yes\"/>
          </Component>")
    list(APPEND shortcuts "\
            <Shortcut Id=\"${id}.lnk\" Name=\"${program}\"
                      Description=\"${description}\"
                      Target=\"[#${id}.exe]\" WorkingDirectory=\"INSTALLDIR\"/>")
    list(APPEND refs "      <ComponentRef Id=\"${id}.exe\"/>")
endforeach()
list(JOIN files "\n" SMSDESK_WXS_PROGRAM_FILES)
list(JOIN shortcuts "\n" SMSDESK_WXS_SHORTCUTS)
list(JOIN refs "\n" SMSDESK_WXS_PROGRAM_REFS)
configure_file(${PROJECT_SOURCE_DIR}/resources/smsdesk.wxs.in ${CMAKE_BINARY_DIR}/release/smsdesk.wxs
               @ONLY)
