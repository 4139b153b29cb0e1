# Checks on the built Windows binaries that need no Windows to run:
# exports, imports (only system DLLs, no Winsock), resources with the
# project's version, and no debug sections in the shipping 32-bit build.
add_test(NAME static_checks_plugin
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-binary plugin $<TARGET_FILE:Quorix> ${PROJECT_VERSION})
set_tests_properties(static_checks_plugin PROPERTIES TIMEOUT 60 LABELS static)
