# The library's readers of outside bytes that need no Windows header, beside the SMPP codec
# (smpp/codec.cmake): TELVORA.ini's text and lines, the destination field's numbers, a gateway's
# answer line, a history's fetch and its delivery notes and lines (which read receipts with the
# SMPP codec's readers), and the UTF-8 they share. One list for TELVORA.dll's core
# (telvora/CMakeLists.txt) and for the native build that fuzzes them (tests/native/).
set(smsdesk_reader_sources
    ${CMAKE_CURRENT_LIST_DIR}/destination.cpp ${CMAKE_CURRENT_LIST_DIR}/ini_lines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/phone_number.cpp ${CMAKE_CURRENT_LIST_DIR}/shown_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/utf8_text.cpp ${CMAKE_CURRENT_LIST_DIR}/gateways/gateway_answer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store/history_fetch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store/history_marks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store/delivery_notes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store/delivery_lines.cpp)
