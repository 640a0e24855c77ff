# The command-line suite runs the built kelmet program (through the program runner
# of the zorvan suite) as well as the export and fill code in-process.
target_sources(test_command_line PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/zorvan/program_runner.cpp)
add_dependencies(test_command_line kelmet)
# The memory tests run the program through a small process of its own, whose
# child's peak size is the program's alone.
add_executable(peak_memory ${CMAKE_CURRENT_SOURCE_DIR}/command_line/helpers/peak_memory.cpp)
add_dependencies(test_command_line peak_memory)
target_compile_definitions(test_command_line PRIVATE PEAK_MEMORY_PROGRAM="$<TARGET_FILE:peak_memory>")
