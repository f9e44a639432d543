# bx_package(<name> [DEPS <targets>...] [TEST_DEPS <targets>...])
#
# One package per folder: every *.cpp that is not a *_test.cpp goes into the library
# bx_<name> (namespace brendolax::<name>), every *_test.cpp into the test binary
# <name>_test, registered with CTest under the label <name>. Sources in the folder's
# testing/ subfolder form bx_<name>_testing: fakes and fixtures that this package's
# tests and the tests of later packages share.
function(bx_package name)
  cmake_parse_arguments(PKG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(tests ${sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")

  if(sources)
    add_library(bx_${name} STATIC ${sources})
    target_include_directories(bx_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(bx_${name} PUBLIC ${PKG_DEPS})
  else()
    add_library(bx_${name} INTERFACE)
    target_include_directories(bx_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(bx_${name} INTERFACE ${PKG_DEPS})
  endif()

  file(GLOB testing_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp)
  if(testing_sources)
    add_library(bx_${name}_testing STATIC ${testing_sources})
    target_link_libraries(bx_${name}_testing PUBLIC bx_${name} ${PKG_TEST_DEPS} GTest::gmock)
    list(APPEND PKG_TEST_DEPS bx_${name}_testing)
  endif()

  # Every test binary may use the shared test support of the base layer.
  if(TARGET bx_base_testing AND NOT name STREQUAL "base")
    list(APPEND PKG_TEST_DEPS bx_base_testing)
  endif()

  if(tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE bx_${name} ${PKG_TEST_DEPS} GTest::gmock_main)
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES LABELS ${name} TIMEOUT 600)
  endif()
endfunction()
