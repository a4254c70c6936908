# Manual pages: every docs/man/NAME.SECTION.scd is turned into roff by scdoc at build time,
# compressed and installed under share/man/manSECTION. A new page needs only its source file.
find_program(SCDOC scdoc)
file(GLOB MAN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/*.scd)
set(MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(MAN_PAGES)
if(NOT SCDOC)
  message(WARNING "scdoc not found: the manual pages are not built (Debian package scdoc)")
  set(MAN_SOURCES)
endif()
foreach(src ${MAN_SOURCES})
  get_filename_component(page ${src} NAME_WLE)  # ormview.1
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  add_custom_command(
    OUTPUT ${MAN_DIR}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MAN_DIR}
    COMMAND sh -c "\"$0\" <\"$1\" | gzip -9n >\"$2\"" ${SCDOC} ${src} ${MAN_DIR}/${page}.gz
    DEPENDS ${src}
    COMMENT "Manual page ${page}"
    VERBATIM)
  list(APPEND MAN_PAGES ${MAN_DIR}/${page}.gz)
  install(FILES ${MAN_DIR}/${page}.gz DESTINATION share/man/man${section})
endforeach()
add_custom_target(manpages ALL DEPENDS ${MAN_PAGES})

if(PC_TESTS)
  add_test(NAME manpages_settings
    COMMAND ${CMAKE_SOURCE_DIR}/docs/man/tests/settings_test.sh ${CMAKE_SOURCE_DIR})
  set_tests_properties(manpages_settings PROPERTIES LABELS tools)
endif()
