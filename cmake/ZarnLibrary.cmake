# zarn_library(<target> [DEPS <targets...>] [TEST_DEPS <targets...>])
#
# One static library per directory: every *.cpp of the directory except
# *_test.cpp and *_bench.cpp. The *_test.cpp files form one GoogleTest
# executable <target>_tests registered with ctest; the *_bench.cpp files one
# Google Benchmark executable <target>_bench (with ZARN_BENCHMARKS).
# Includes are written from the project root ("libraries/...").
function(zarn_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(_test|_bench)\\.cpp$")
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)

  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  if(ZARN_TESTS AND tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE ZARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                               ZARN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${target} COMMAND ${target}_tests WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()

  if(ZARN_BENCHMARKS AND benches)
    add_executable(${target}_bench ${benches})
    target_link_libraries(${target}_bench PRIVATE ${target} ${ARG_TEST_DEPS} benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(${target}_bench PRIVATE ZARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
