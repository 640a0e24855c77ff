# The form-file suite also runs the built kelmet program (through the program
# runner of the zorvan suite) for the tasks that put a dump back and for the
# program-wide handling of a file-size limit.
target_sources(test_files PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/zorvan/program_runner.cpp)
add_dependencies(test_files kelmet)
