# Precompiled headers of the test code: the headers most test files include are
# compiled once and reused by every test target, which gets them without asking; the
# test code of the local store and of every package that links it gets the repository
# too. Library sources get none: measured on this compiler, loading a precompiled header
# of this size costs a small source more than parsing what it includes. Turn them off
# with -DBX_PRECOMPILE_HEADERS=OFF, for example to see that each file includes what it
# uses.
option(BX_PRECOMPILE_HEADERS "Precompile the headers most test files include" ON)

set(BX_PCH_HEADERS
  <cstdint> <functional> <map> <memory> <optional> <string> <string_view> <vector>
  <gmock/gmock.h> <gtest/gtest.h> <core/base/context.h> <core/base/error.h>
  <core/base/format.h> <core/base/log.h> <core/base/time.h>)
# The package whose repository joins the precompiled set of its own test code and of
# the test code of every package that links it.
set(BX_PCH_REPO_PACKAGE db)
set(BX_PCH_REPO_HEADERS <core/db/repo/repo.h>)

# The target that owns the precompiled header of `kind` ("test" or "repo_test"), made
# on first use and linked to `deps` for their include folders.
function(bx_pch_owner kind deps)
  set(owner bx_pch_${kind})
  if(TARGET ${owner})
    return()
  endif()
  set(stub ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// The owner of the ${kind} precompiled header.\n")
  add_library(${owner} STATIC ${stub})
  target_include_directories(${owner} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${owner} PRIVATE ${deps} fmt::fmt Threads::Threads GTest::gmock)
  set(headers ${BX_PCH_HEADERS})
  if(kind STREQUAL "repo_test")
    list(APPEND headers ${BX_PCH_REPO_HEADERS})
  endif()
  target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()

# True in `out` when `target` links bx_<BX_PCH_REPO_PACKAGE>, directly or through
# other targets of this project.
function(bx_links_repo target out)
  set(found FALSE)
  set(pending ${target})
  set(seen "")
  while(pending AND NOT found)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current STREQUAL "bx_${BX_PCH_REPO_PACKAGE}")
      set(found TRUE)
    endif()
    get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      list(APPEND links ${direct})
    endif()
    list(FILTER links INCLUDE REGEX "^bx_")
    list(APPEND pending ${links})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Gives the test target `target` the precompiled header of its kind.
function(bx_use_pch target)
  if(NOT BX_PRECOMPILE_HEADERS)
    return()
  endif()
  set(kind test)
  bx_links_repo(${target} repo)
  if(repo AND TARGET bx_pch_repo_test)
    set(kind repo_test)
  endif()
  target_precompile_headers(${target} REUSE_FROM bx_pch_${kind})
endfunction()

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
  if(BX_PRECOMPILE_HEADERS)
    bx_pch_owner(test "")
    if(name STREQUAL BX_PCH_REPO_PACKAGE)
      bx_pch_owner(repo_test "${PKG_DEPS}")
    endif()
  endif()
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

  if(testing_sources)
    add_library(bx_${name}_testing STATIC ${testing_sources})
    target_link_libraries(bx_${name}_testing PUBLIC bx_${name} ${PKG_TEST_DEPS} GTest::gmock)
    bx_use_pch(bx_${name}_testing)
    list(APPEND PKG_TEST_DEPS bx_${name}_testing)
  endif()

  # Every test binary may use the shared test support of the base layer.
  if(TARGET bx_base_testing AND NOT name STREQUAL "base")
    list(APPEND PKG_TEST_DEPS bx_base_testing)
  endif()

  if(tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE bx_${name} ${PKG_TEST_DEPS} GTest::gmock_main)
    bx_use_pch(${name}_test)
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES LABELS ${name} TIMEOUT 600)
  endif()
endfunction()
