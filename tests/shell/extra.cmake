# The end-to-end test runs the built program in tmux.
add_dependencies(test_shell kelmet)
