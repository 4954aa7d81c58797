# Run with cmake -P: a suite naming a source that is not there must stop the configure.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QuomTest.cmake)
quom_add_test(missing_suite SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoSuchTests.cpp)
message(STATUS "the missing source went unnoticed")
