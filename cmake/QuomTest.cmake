# The test suites' one way in.
# quom_add_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(quom_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  # A missing source stops the configure: a suite must not drop out of the run unseen.
  foreach(src IN LISTS T_SOURCES)
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${src})
      message(FATAL_ERROR "${name}: the test source ${src} does not exist")
    endif()
  endforeach()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/TestMain.cpp)
  # engine_core: the shared main reseeds its random stream before each test.
  target_link_libraries(${name} PRIVATE quom_options engine_core GTest::gtest GTest::gmock)
  quom_link_whole(${name} ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE QUOM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The suites' environment defaults are set in tests/TestMain.cpp.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
