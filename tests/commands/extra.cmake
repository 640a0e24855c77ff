# The terminal design session runs the built program in tmux.
add_dependencies(test_commands kelmet)
