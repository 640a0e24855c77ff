# The fault suite runs the programs under the call injector (a small ptrace
# tracer of its own) and the editor through a driver on the scripted console.
add_executable(call_injector ${CMAKE_CURRENT_SOURCE_DIR}/fault/helpers/call_injector.cpp)
add_executable(fault_editor ${CMAKE_CURRENT_SOURCE_DIR}/fault/helpers/editor_driver.cpp)
target_link_libraries(fault_editor PRIVATE kelmet_test_support)
add_dependencies(test_fault call_injector fault_editor kelmet zorvan)
target_compile_definitions(test_fault PRIVATE
  CALL_INJECTOR="$<TARGET_FILE:call_injector>"
  FAULT_EDITOR="$<TARGET_FILE:fault_editor>"
  KELMET_PROGRAM="$<TARGET_FILE:kelmet>"
  ZORVAN_PROGRAM="$<TARGET_FILE:zorvan>"
  FAULT_TABLE_WORKBOOK="${CMAKE_CURRENT_SOURCE_DIR}/fault/table.xlsx")
