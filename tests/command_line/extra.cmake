# The command-line suite runs the built kelmet program (through the program runner
# of the zorvan suite) as well as the export and fill code in-process.
target_sources(test_command_line PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/zorvan/program_runner.cpp)
add_dependencies(test_command_line kelmet)
