# The SMPP PDU codec's sources (the receipts, the replies' texts and parts among them), and the
# session's over it: one list each for TELVORA.dll's core (telvora/CMakeLists.txt) and for the
# native build that tests and fuzzes them (tests/native/).
set(smsdesk_smpp_codec_sources
    ${CMAKE_CURRENT_LIST_DIR}/command_status.cpp ${CMAKE_CURRENT_LIST_DIR}/decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/encode.cpp ${CMAKE_CURRENT_LIST_DIR}/framer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/octet_reader.cpp ${CMAKE_CURRENT_LIST_DIR}/octet_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pdu_header.cpp ${CMAKE_CURRENT_LIST_DIR}/tlv.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_id.cpp ${CMAKE_CURRENT_LIST_DIR}/receipt.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reply_parts.cpp ${CMAKE_CURRENT_LIST_DIR}/short_message_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/user_data.cpp)
set(smsdesk_smpp_session_sources
    ${CMAKE_CURRENT_LIST_DIR}/login.cpp ${CMAKE_CURRENT_LIST_DIR}/session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/submit_window.cpp ${CMAKE_CURRENT_LIST_DIR}/listening.cpp)
