# bx_batch_sources(<target>)
#
# Compiles the target's sources in batches of a few files per compiler run, so that the
# headers they share are parsed once per batch rather than once per file. A file whose
# own names (helpers in an anonymous namespace, using-declarations) clash with another's
# of the same target is kept out of the batches with the source property
# SKIP_UNITY_BUILD_INCLUSION, set in its package's CMakeLists.txt. Sources with
# compile definitions of their own are kept out by CMake. BX_BATCH_SIZE 1 compiles each
# file on its own (to check that a file includes what it uses), 0 a whole target at once.
set(BX_BATCH_SIZE 16 CACHE STRING "Source files compiled together in one compiler run")
function(bx_batch_sources target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BX_BATCH_SIZE})
endfunction()

# bx_media_sources(<files>...)
#
# Code over the media libraries (libvips, libheif, libwebp, exiv2, tesseract) is compiled on
# its own, outside the batches: a program reaches it only through the media module (see
# core/utils/process/media_module.h), and a batch would put it in one object with code the program
# calls directly, which would then pull it and its libraries into the program.
function(bx_media_sources)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# bx_test_code(<target>)
#
# Tests and their fixtures spend far more time being compiled than being run, and what
# they check is library code, which keeps the build type's optimisation. Their own code is
# compiled without optimisation, and in batches. (Benchmarks keep the optimisation: their
# loops and the inline code they call are part of what they measure.)
function(bx_test_code target)
  target_compile_options(${target} PRIVATE -O0)
  bx_batch_sources(${target})
endfunction()

# bx_test_timeout(<test> <seconds>)
#
# A test's time limit. A sanitizer slows the code a test checks several times over, and a
# loaded machine more: under one the limit is BX_TEST_TIMEOUT_SCALE times the plain one, so
# that a slow run is not taken for a hang.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(BX_TEST_TIMEOUT_SCALE 3)
else()
  set(BX_TEST_TIMEOUT_SCALE 1)
endif()
function(bx_test_timeout test seconds)
  math(EXPR seconds "${seconds} * ${BX_TEST_TIMEOUT_SCALE}")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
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
    bx_batch_sources(bx_${name})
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
    bx_test_code(bx_${name}_testing)
    list(APPEND PKG_TEST_DEPS bx_${name}_testing)
  endif()

  if(tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE bx_${name} ${PKG_TEST_DEPS} GTest::gmock_main)
    bx_test_code(${name}_test)
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES LABELS ${name})
    bx_test_timeout(${name} 600)
  endif()
endfunction()
