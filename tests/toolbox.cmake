# The toolbox that the tests and the benchmark share, without a test
# framework: files and folders, running programs and catching output (one
# file per system), the known parameter files; and the model as its
# formulas read, the yardstick.
if(WIN32)
  set(process_source ${CMAKE_SOURCE_DIR}/tests/process_windows.cpp)
else()
  set(process_source ${CMAKE_SOURCE_DIR}/tests/process_posix.cpp)
endif()
add_library(holvane_test_support STATIC
  ${CMAKE_SOURCE_DIR}/tests/support.cpp ${CMAKE_SOURCE_DIR}/tests/configure.cpp ${process_source})
target_link_libraries(holvane_test_support PUBLIC holvane_driver)

# The model function by function, compiled with plain -O2 (the compiler's
# default errno handling included): the model tests compare bits with it
# and the benchmark compares time.
add_library(holvane_written STATIC ${CMAKE_SOURCE_DIR}/tests/written/written.cpp)
if(NOT MSVC)
  target_compile_options(holvane_written PRIVATE -O2 -fmath-errno)
endif()
target_link_libraries(holvane_written PUBLIC holvane_model)
