# Mail units of the plug-in. MD5 and the SMTP codecs are portable; the SMTP
# client needs the socket and the hidden windows of the class library.
add_library(quorix_md5 STATIC ${CMAKE_CURRENT_LIST_DIR}/Md5.cpp)
target_include_directories(quorix_md5 PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_library(quorix_smtp_codec STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_reply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_codec.cpp
)
target_include_directories(quorix_smtp_codec PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quorix_smtp_codec PUBLIC quorix_md5 quorix_classlib_core)

# Encoders, header writer and body producers of the outgoing mail. The fuzz
# targets build the same sources with their instrumentation.
set(QUORIX_SMTP_ENCODE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_encode_qp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_encode_jis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_encode_cut.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_encode_charset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_encode_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_encode_param.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_encode_address.cpp
  CACHE INTERNAL "sources of the mail text encoders")
set(QUORIX_SMTP_MESSAGE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_message_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_message_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_message_body.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Smtp_message_files.cpp
  CACHE INTERNAL "sources of the message writer")
add_library(quorix_smtp_encode STATIC ${QUORIX_SMTP_ENCODE_SOURCES} ${QUORIX_SMTP_MESSAGE_SOURCES})
target_include_directories(quorix_smtp_encode PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quorix_smtp_encode PUBLIC quorix_smtp_codec quorix_classlib_core)

if(WIN32)
  add_library(quorix_smtp_lib STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Smtpprot.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Smtpprot_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Smtpprot_attach.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Smtpprot_sync.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Smtpprot_date.cpp
  )
  target_include_directories(quorix_smtp_lib PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(quorix_smtp_lib PUBLIC quorix_smtp_codec quorix_md5 quorix_classlib)

  # The mail library: the session driver over the client and the message
  # writer. It reaches settings, trace and status window only through the
  # hooks the plug-in sets.
  add_library(quorix_mail STATIC ${CMAKE_CURRENT_LIST_DIR}/Smtp_wrapper.cpp)
  target_include_directories(quorix_mail PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(quorix_mail PUBLIC quorix_smtp_lib quorix_smtp_encode quorix_classlib)
endif()
