# The notification sound, made at build time by our own writer into data/assets/tunes/notify.wav.
add_executable(notify_tune_writer ${CMAKE_CURRENT_LIST_DIR}/tunes/notify_tune_writer.cpp)
target_link_libraries(notify_tune_writer PRIVATE mivora_warnings)
# A build tool: kept out of the program's folder.
set_target_properties(notify_tune_writer PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
if(WIN32)
  # Runs under the cross build's emulator (Wine) without the MinGW runtime beside it.
  target_link_options(notify_tune_writer PRIVATE -static)
endif()
set(MIVORA_NOTIFY_TUNE ${MIVORA_DATA_DIR}/assets/tunes/notify.wav)
add_custom_command(
  OUTPUT ${MIVORA_NOTIFY_TUNE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MIVORA_DATA_DIR}/assets/tunes
  COMMAND notify_tune_writer ${MIVORA_NOTIFY_TUNE}
  DEPENDS notify_tune_writer
  COMMENT "Writing the notification sound")
add_custom_target(notify_tune ALL DEPENDS ${MIVORA_NOTIFY_TUNE})
