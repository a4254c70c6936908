# The window path: the demo runs in an SDL window under Xvfb on the real clock, and its
# screenshot is checked against expected colours and against a headless run of the same script.
add_executable(pngcheck ${CMAKE_CURRENT_LIST_DIR}/pngcheck.cpp)
target_link_libraries(pngcheck PRIVATE testkit_core)
add_test(NAME window_screenshot
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_test.sh $<TARGET_FILE:pcdemo>
          $<TARGET_FILE:pngcheck> ${CMAKE_CURRENT_BINARY_DIR}/window_test)
set_tests_properties(window_screenshot PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS window)

# A scroll of N steps, one a frame, takes N frames and N presents in every mode in a real window.
add_executable(window_scroll ${CMAKE_CURRENT_LIST_DIR}/window_scroll.cpp)
target_link_libraries(window_scroll PRIVATE testkit_core)
add_test(NAME window_scroll_frames
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_scroll.sh $<TARGET_FILE:window_scroll>)
# Alone, so that the other tests do not keep the processor from the window.
set_tests_properties(window_scroll_frames PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS window
                     RUN_SERIAL TRUE)

# The window's size per mode and desktop, its pixels read back from the X server, PC_SCALE and
# Alt+Enter full screen without a window manager, with twm and with openbox.
add_test(NAME window_fit
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/window_fit_test.sh $<TARGET_FILE:pcdemo>
          ${CMAKE_CURRENT_BINARY_DIR}/window_fit)
# Alone: its waits are on the real clock.
set_tests_properties(window_fit PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 LABELS window
                     RUN_SERIAL TRUE)
