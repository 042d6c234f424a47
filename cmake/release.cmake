# The release zip of this build, made by CPack's ZIP generator (make dist runs it for both
# builds, through scripts/dist.sh): smsdesk-VERSION-ARCH.zip holds, with no folder around
# them, the three programs, TELVORA.dll, and the two texts for Windows users (CRLF line ends):
# README.txt and TELVORA.ini.example.
# Packing takes the build as it is (make dist builds first): it does not build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS smsdesk smsdesk-linked smsdesk-compact RUNTIME DESTINATION .)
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
