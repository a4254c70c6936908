# The page in headless Chromium (web/tests/page.test.mjs), compared with this build's ORMVIEW:
# registered when PC_WEB_SITE names a built page (build-web/site; scripts/setup test builds it),
# with the npm packages of web/ installed (npm ci --prefix web).
set(PC_WEB_SITE "" CACHE PATH "A built web page (build-web/site) for the browser test")
if(PC_TESTS AND PC_PROGRAMS AND PC_WEB_SITE)
  find_program(NODE_EXECUTABLE NAMES node nodejs REQUIRED)
  add_test(NAME web_page COMMAND ${NODE_EXECUTABLE} --test ${CMAKE_CURRENT_LIST_DIR}/page.test.mjs)
  set_tests_properties(web_page PROPERTIES LABELS web TIMEOUT 300
    ENVIRONMENT "PC_WEB_SITE=${PC_WEB_SITE};PC_NATIVE_ORMVIEW=${PACK_DIR}/ORMVIEW.EXE;PC_DOS_PROGRAMS=${DOS_PROGRAMS_DIR}")
endif()

# Every file of the built page credited with its licence (web/licenses/parts.txt).
if(PC_TESTS AND PC_WEB_SITE)
  add_test(NAME web_licenses
           COMMAND ${CMAKE_COMMAND} -DSITE=${PC_WEB_SITE}
                   -DPARTS=${CMAKE_CURRENT_LIST_DIR}/../licenses/parts.txt
                   -P ${CMAKE_CURRENT_LIST_DIR}/licenses.cmake)
  set_tests_properties(web_licenses PROPERTIES LABELS web TIMEOUT 60)
endif()

# The page's own logic under node (keys, brought files' names, the drive between programs).
find_program(NODE_FOR_PAGE_LOGIC NAMES node nodejs)
if(PC_TESTS AND NODE_FOR_PAGE_LOGIC)
  add_test(NAME web_page_logic
           COMMAND ${NODE_FOR_PAGE_LOGIC} --test ${CMAKE_CURRENT_LIST_DIR}/page_logic.test.cjs)
  set_tests_properties(web_page_logic PROPERTIES LABELS web TIMEOUT 60)
  add_test(NAME web_page_zip COMMAND ${NODE_FOR_PAGE_LOGIC} --test ${CMAKE_CURRENT_LIST_DIR}/zip.test.cjs)
  set_tests_properties(web_page_zip PROPERTIES LABELS web TIMEOUT 60)
endif()
