# bx_package(<name> [DEPS <targets>...] [TEST_DEPS <targets>...])
#
# One package per folder: every *.cpp below the folder that is not a *_test.cpp goes into
# the library bx_<name> (namespace brendolax::<name>), every *_test.cpp into the test
# binary <name>_test, registered with CTest under the label <name>. A large package keeps
# its layers in subfolders; a subfolder with a CMakeLists.txt of its own is a separate
# package and is left out. Sources in any testing/ subfolder form bx_<name>_testing:
# fakes and fixtures that this package's tests and the tests of later packages share.
function(bx_package name)
  cmake_parse_arguments(PKG "" "" "DEPS;TEST_DEPS" ${ARGN})
  set(here ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${here}/*.cpp)

  # Folders of nested packages.
  file(GLOB_RECURSE nested_lists CONFIGURE_DEPENDS ${here}/*/CMakeLists.txt)
  foreach(list_file IN LISTS nested_lists)
    get_filename_component(nested_dir ${list_file} DIRECTORY)
    list(FILTER all_sources EXCLUDE REGEX "^${nested_dir}/")
  endforeach()

  set(testing_sources ${all_sources})
  list(FILTER testing_sources INCLUDE REGEX "/testing/[^/]*\\.cpp$")
  list(FILTER all_sources EXCLUDE REGEX "/testing/[^/]*\\.cpp$")
  set(sources ${all_sources})
  set(tests ${all_sources})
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

  # Every test binary and fixture library may use the shared test support of the base layer.
  if(TARGET bx_base_testing AND NOT name STREQUAL "base")
    list(APPEND PKG_TEST_DEPS bx_base_testing)
  endif()

  if(testing_sources)
    add_library(bx_${name}_testing STATIC ${testing_sources})
    target_link_libraries(bx_${name}_testing PUBLIC bx_${name} ${PKG_TEST_DEPS} GTest::gmock)
    list(APPEND PKG_TEST_DEPS bx_${name}_testing)
  endif()

  if(tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE bx_${name} ${PKG_TEST_DEPS} GTest::gmock_main)
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES LABELS ${name} TIMEOUT 600)
  endif()
endfunction()
