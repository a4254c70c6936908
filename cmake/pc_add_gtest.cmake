# pc_add_gtest(NAME name SOURCES src... LABELS label... [LIBRARIES lib...] [DEFINITIONS def...]
#              [INCLUDES dir...] [DEPENDS target...] [TIMEOUT seconds])
#
# One GoogleTest executable (linked with the test kit, testkit/) and its tests in CTest. Each test runs headless (PC_DISPLAY=headless)
# under a timeout (120 s unless given) and carries the labels, so `ctest -L unit` or
# `ctest -LE window` choose among them. The labels are unit (a module on its own or in one
# machine), e2e (a built program run under a key script), window (needs an X server) and tools
# (the build-time generators and command-line tools).
set(PC_TEST_LABELS unit e2e window tools)

function(pc_add_gtest)
  cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME;TIMEOUT"
                        "SOURCES;LABELS;LIBRARIES;DEFINITIONS;INCLUDES;DEPENDS")
  if(NOT T_NAME OR NOT T_SOURCES OR NOT T_LABELS)
    message(FATAL_ERROR "pc_add_gtest needs NAME, SOURCES and LABELS")
  endif()
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "pc_add_gtest(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  foreach(label ${T_LABELS})
    if(NOT label IN_LIST PC_TEST_LABELS)
      message(FATAL_ERROR "pc_add_gtest(${T_NAME}): label ${label} is not one of ${PC_TEST_LABELS}")
    endif()
  endforeach()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()

  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/unconfined.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBRARIES} testkit GTest::gtest_main)
  if(T_DEFINITIONS)
    target_compile_definitions(${T_NAME} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_INCLUDES)
    target_include_directories(${T_NAME} PRIVATE ${T_INCLUDES})
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  gtest_discover_tests(${T_NAME}
    PROPERTIES ENVIRONMENT "PC_DISPLAY=headless" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()
