# The end-to-end test runs the built program in tmux.
add_dependencies(test_shell kelmet)
# The mouse test drives the terminal backend from libvterm's own mouse reports.
target_link_libraries(test_shell PRIVATE vterm)
