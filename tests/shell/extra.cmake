# The end-to-end test runs the built program in tmux.
add_dependencies(test_shell kelmet)
# The mouse test drives the terminal backend from libvterm's own mouse reports.
target_link_libraries(test_shell PRIVATE vterm)
# The end-to-end run in xterm under Xvfb, driven by xdotool (skipped, with a
# message, where those are missing).
add_test(NAME xterm_end_to_end COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/shell/xterm_end_to_end.sh
  $<TARGET_FILE:kelmet> ${PROJECT_SOURCE_DIR}/samples)
set_tests_properties(xterm_end_to_end PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
