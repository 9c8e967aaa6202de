# One library per folder: every .cpp under the folder (but *_test.cpp) builds the library,
# every *_test.cpp joins the folder's test program. Include paths start at the repository root.
#
# A large library may be built as several component targets, each a set of its sub-folders
# (DIRS, relative to the calling CMakeLists, each taken with everything below it). No folder
# belongs to two targets: a folder inside another target's folder stops the configuration.
#
# DEPS are the targets the library links, and the only ones whose headers it may include
# (scripts/check-layers compares every include with them). TEST_DEPS are what its test program
# links besides: test support, which no library links. SYNCHRONOUS marks a library that takes values
# and returns results: its sources (tests aside) include no thread, lock, file or socket header.
#
#   tarvel_library(<target> [SYNCHRONOUS] [DIRS <folders>...] [DEPS <targets>...]
#                  [TEST_DEPS <targets>...])
#   tarvel_library_group(<target> <components>...)   # the whole of a component-built library
#   tarvel_program(<target> DIRS <folders>... [DEPS <targets>...])   # an executable, checked alike
#
# Registers a window test program: under xvfb-run when it exists, else it runs and skips itself.
find_program(XVFB_RUN xvfb-run)

# The xvfb-run command for one more window test, with a screen of `screen`. Each test starts its
# search for a free display at a number of its own: two started at once from the same number can
# both find it free, and the second X server then fails to start.
function(tarvel_xvfb_command out screen)
  get_property(server GLOBAL PROPERTY TARVEL_NEXT_XVFB_SERVER)
  if(NOT server)
    set(server 100)
  endif()
  math(EXPR next "${server} + 10")
  set_property(GLOBAL PROPERTY TARVEL_NEXT_XVFB_SERVER ${next})
  set(${out} ${XVFB_RUN} -a -n ${server} -s "-screen 0 ${screen} -noreset" PARENT_SCOPE)
endfunction()

function(tarvel_window_test target)
  if(XVFB_RUN)
    tarvel_xvfb_command(xvfb 2048x2048x24)
    add_test(NAME ${target} COMMAND ${xvfb} $<TARGET_FILE:${target}>)
  else()
    add_test(NAME ${target} COMMAND ${target})
  endif()
  # The system's GL and D-Bus libraries keep allocations to the end of the process; only a leak check
  # of our own code would mean something here, and the unit tests run that.
  set_tests_properties(${target} PROPERTIES ENVIRONMENT
    "TARVEL_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output;ASAN_OPTIONS=detect_leaks=0")
endfunction()

# After the last library, tarvel_write_layers() writes what check-layers reads: each target's
# folders and dependencies, as the build has them.

# GoogleTest and GoogleMock are parsed once for every test program: one precompiled header that
# each test program reuses (the programs share their compile options).
function(tarvel_test_pch_target out)
  if(NOT TARGET tarvel-test-pch)
    set(source ${PROJECT_BINARY_DIR}/tarvel-test-pch.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// The translation unit that builds the test programs' precompiled header.\n")
    endif()
    add_library(tarvel-test-pch OBJECT ${source})
    target_include_directories(tarvel-test-pch PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(tarvel-test-pch PRIVATE fmt::fmt GTest::gmock GTest::gtest)
    target_precompile_headers(tarvel-test-pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  endif()
  set(${out} tarvel-test-pch PARENT_SCOPE)
endfunction()

# The folders of DIRS as paths from the repository root, and every .cpp below them.
function(tarvel_resolve_folders folders_out sources_out)
  set(folders)
  set(sources)
  foreach(dir IN LISTS ARGN)
    cmake_path(SET folder NORMALIZE "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
    cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    string(REGEX REPLACE "/$" "" folder "${folder}")
    list(APPEND folders ${folder})
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  set(${folders_out} ${folders} PARENT_SCOPE)
  set(${sources_out} ${sources} PARENT_SCOPE)
endfunction()

# Records what scripts/check-layers reads of a target: its folders, DEPS and TEST_DEPS.
function(tarvel_register_layer target folders deps test_deps)
  set_property(GLOBAL APPEND PROPERTY TARVEL_LAYER_TARGETS ${target})
  set_property(GLOBAL PROPERTY TARVEL_LAYER_DIRS_${target} ${folders})
  set_property(GLOBAL PROPERTY TARVEL_LAYER_DEPS_${target} ${deps})
  set_property(GLOBAL PROPERTY TARVEL_LAYER_TEST_DEPS_${target} ${test_deps})
endfunction()

function(tarvel_library target)
  cmake_parse_arguments(ARG "SYNCHRONOUS" "" "DIRS;DEPS;TEST_DEPS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvel_library(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()

  tarvel_resolve_folders(folders all_sources ${ARG_DIRS})
  # Tests that need a real window live in screens/ and form a program of their own, run under a
  # virtual display (tarvel_window_test), so the ordinary test program stays headless.
  set(window_tests ${all_sources})
  list(FILTER window_tests INCLUDE REGEX "/screens/[^/]*_test\\.cpp$")
  list(FILTER all_sources EXCLUDE REGEX "/screens/[^/]*_test\\.cpp$")
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(tests ${all_sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")

  if(sources)
    add_library(${target} STATIC ${sources})
    # Any library may end up inside the plug-in's shared module, so every one is position-independent.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC fmt::fmt ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE fmt::fmt ${ARG_DEPS})
  endif()

  if(TARVEL_BUILD_TESTS AND tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gmock
                                                  GTest::gtest_main)
    tarvel_test_pch_target(pch)
    target_precompile_headers(${target}_tests REUSE_FROM ${pch})
    # Labelled with their program, so a sanitizer run can pick whole programs (ctest -L).
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${target}_tests)
  endif()
  if(TARVEL_BUILD_TESTS AND window_tests)
    add_executable(${target}_window_tests ${window_tests})
    target_link_libraries(${target}_window_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest_main)
    tarvel_window_test(${target}_window_tests)
  endif()

  tarvel_register_layer(${target} "${folders}" "${ARG_DEPS}" "${ARG_TEST_DEPS}")
  set_property(GLOBAL PROPERTY TARVEL_LAYER_SYNCHRONOUS_${target} ${ARG_SYNCHRONOUS})
endfunction()

# A program of the project (a tool run by the build, a test's helper process, a deliverable): every
# .cpp under its folders, linked with DEPS, and checked against them like a library.
#
#   tarvel_program(<target> DIRS <folders>... [DEPS <targets>...])
function(tarvel_program target)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  tarvel_resolve_folders(folders sources ${ARG_DIRS})
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE fmt::fmt ${ARG_DEPS})
  tarvel_register_layer(${target} "${folders}" "${ARG_DEPS}" "")
endfunction()

# Claims folders for a target made otherwise (an interface target, modules built from its sources),
# so that scripts/check-layers checks their includes against DEPS like a library's.
#
#   tarvel_layer_folders(<target> DIRS <folders>... [DEPS <targets>...])
function(tarvel_layer_folders target)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  tarvel_resolve_folders(folders unused_sources ${ARG_DIRS})
  tarvel_register_layer(${target} "${folders}" "${ARG_DEPS}" "")
endfunction()

function(tarvel_library_group target)
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${ARGN})
  tarvel_register_layer(${target} "" "${ARGN}" "")
endfunction()

# Writes <build>/tarvel-layers.txt, one line per fact:
#   dir <target> <folder>   dep <target> <target>   test-dep <target> <target>
#   synchronous <target> yes
function(tarvel_write_layers)
  get_property(targets GLOBAL PROPERTY TARVEL_LAYER_TARGETS)
  set(lines "# Written by tarvel_write_layers(); read by scripts/check-layers.\n")
  set(claimed)
  foreach(target IN LISTS targets)
    get_property(dirs GLOBAL PROPERTY TARVEL_LAYER_DIRS_${target})
    foreach(dir IN LISTS dirs)
      foreach(other IN LISTS claimed)
        string(REPLACE "|" ";" pair "${other}")
        list(GET pair 0 other_target)
        list(GET pair 1 other_dir)
        if(dir STREQUAL other_dir OR dir MATCHES "^${other_dir}/" OR other_dir MATCHES "^${dir}/")
          message(FATAL_ERROR "folder ${dir} of ${target} overlaps folder ${other_dir} of "
                              "${other_target}: each folder belongs to one target")
        endif()
      endforeach()
      list(APPEND claimed "${target}|${dir}")
      string(APPEND lines "dir ${target} ${dir}\n")
    endforeach()
    get_property(deps GLOBAL PROPERTY TARVEL_LAYER_DEPS_${target})
    foreach(dep IN LISTS deps)
      string(APPEND lines "dep ${target} ${dep}\n")
    endforeach()
    get_property(test_deps GLOBAL PROPERTY TARVEL_LAYER_TEST_DEPS_${target})
    foreach(dep IN LISTS test_deps)
      string(APPEND lines "test-dep ${target} ${dep}\n")
    endforeach()
    get_property(synchronous GLOBAL PROPERTY TARVEL_LAYER_SYNCHRONOUS_${target})
    if(synchronous)
      string(APPEND lines "synchronous ${target} yes\n")
    endif()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/tarvel-layers.txt "${lines}")
endfunction()
