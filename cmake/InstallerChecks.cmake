# Checks on the built setup program that need no Windows to run: it imports
# only system DLLs, carries its form, its logo and an unzip library of its
# own bitness exporting the extraction call, and has its data archive
# (Installer.dat with the built Quorix.fmx, dated QUORIX_ARCHIVE_DATE) beside it.
add_test(NAME static_checks_installer
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-binary installer $<TARGET_FILE:Installer> ${QUORIX_ARCHIVE_DATE})
set_tests_properties(static_checks_installer PROPERTIES LABELS static)
# The folder search's test hook exists only in the test build: the shipping
# program never reads it.
if(QUORIX_SHIPPING_BUILD)
  add_test(NAME static_checks_installer_no_test_hook
    COMMAND sh -c "! grep -q QUORIX_TEST_SEARCH_ROOTS \"$1\"" sh $<TARGET_FILE:Installer>)
  set_tests_properties(static_checks_installer_no_test_hook PROPERTIES LABELS static)
endif()
