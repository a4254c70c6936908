# The terminal host read through a terminal emulator (libvterm): the screen writer and the key
# decoder in-process, and programs run in a pseudo-terminal.
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
add_library(vt_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/vt.cpp)
target_link_libraries(vt_harness PUBLIC PkgConfig::VTERM testkit_core)

pc_add_gtest(NAME terminal_tests LABELS unit e2e
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cpp
  LIBRARIES platform_internal vt_harness
  DEFINITIONS PCDEMO_EXE="$<TARGET_FILE:pcdemo>"
              BLOCK_NAMES="${CMAKE_CURRENT_LIST_DIR}/block_names.txt"
  DEPENDS pcdemo)

# vtshot: a PNG of the emulated terminal (the README's picture).
add_executable(vtshot ${CMAKE_CURRENT_LIST_DIR}/vtshot.cpp)
target_link_libraries(vtshot PRIVATE platform_internal vt_harness)

# The pack's programs in the terminal.
if(PC_PROGRAMS)
  pc_add_gtest(NAME terminal_pack_tests LABELS e2e
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_pack_test.cpp
    LIBRARIES platform_internal vt_harness
    DEFINITIONS PACK="${PACK_DIR}" PCDEMO_EXE="$<TARGET_FILE:pcdemo>"
    DEPENDS pcdemo ormview boglenet ormapp pyre2 pack_art boglenet_data)
endif()
