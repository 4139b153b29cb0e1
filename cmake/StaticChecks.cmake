# Checks on the built Windows binaries that need no Windows to run:
# exports, imports (only system DLLs, no Winsock) and resources.
add_test(NAME static_checks_plugin
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-binary ${QUORIX_OBJDUMP} plugin $<TARGET_FILE:Quorix>)
