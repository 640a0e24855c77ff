# The zorvan suite runs the merging pass in-process through zorvan_core and the
# built program itself for the command line.
target_link_libraries(test_zorvan PRIVATE zorvan_core)
add_dependencies(test_zorvan zorvan)
