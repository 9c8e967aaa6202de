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
  set_tests_properties(${target} PROPERTIES LABELS window ENVIRONMENT
    "TARVEL_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output;${TARVEL_WINDOW_TEST_ENVIRONMENT}")
  set_property(GLOBAL APPEND PROPERTY TARVEL_WINDOW_TEST_PROGRAMS ${target})
endfunction()


# The headers of code that runs threads or shares data with them: threads, locks, waiting, atomics.
set(TARVEL_THREAD_HEADERS thread mutex shared_mutex condition_variable future semaphore latch barrier
                          stop_token atomic pthread\\.h)

# TRUE in `out` when one of the files includes a thread header.
function(tarvel_sources_share_threads out)
  string(JOIN "|" headers ${TARVEL_THREAD_HEADERS})
  foreach(file IN LISTS ARGN)
    file(STRINGS ${file} hit REGEX "^[ \t]*#[ \t]*include[ \t]*<(${headers})>" LIMIT_COUNT 1)
    if(hit)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# TRUE in `out` when a library's own code (headers and sources, tests aside) includes a thread header.
function(tarvel_shares_threads out)
  set(files)
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
                                              ${PROJECT_SOURCE_DIR}/${folder}/*.hpp)
    list(APPEND files ${found})
  endforeach()
  list(FILTER files EXCLUDE REGEX "_test\\.cpp$")
  tarvel_sources_share_threads(shares ${files})
  set(${out} ${shares} PARENT_SCOPE)
endfunction()

# TRUE in `out` when `program` or any of our targets it links, directly or through others, shares
# threads. The system's libraries are not followed: a sanitizer sees into ours only.
function(tarvel_links_threads out program)
  set(pending ${program})
  set(seen)
  list(LENGTH pending left)
  while(left GREATER 0)
    list(POP_FRONT pending target)
    list(LENGTH pending left)
    if(target IN_LIST seen OR NOT TARGET ${target})
      continue()
    endif()
    list(APPEND seen ${target})
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(shares ${target} TARVEL_SHARES_THREADS)
    if(shares)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_target_property(type ${target} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    list(APPEND links ${interface_links})
    list(FILTER links EXCLUDE REGEX "-NOTFOUND$")
    foreach(link IN LISTS links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT link MATCHES "[$<>]")
        list(APPEND pending ${link})
      endif()
    endforeach()
    list(LENGTH pending left)
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# After the last test program: the sanitizer run's selection, every test program that links code
# sharing threads. `threaded-tests` builds them; <build>/threaded-tests.txt names their labels.
# `window-tests` builds the window test programs.
function(tarvel_select_threaded_tests)
  get_property(programs GLOBAL PROPERTY TARVEL_TEST_PROGRAMS)
  set(threaded)
  foreach(program IN LISTS programs)
    tarvel_links_threads(links ${program})
    if(links)
      list(APPEND threaded ${program})
    endif()
  endforeach()
  add_custom_target(threaded-tests)
  if(threaded)
    add_dependencies(threaded-tests ${threaded})
  endif()
  # The window test programs (label `window`), for the AddressSanitizer run of their leak check.
  get_property(window_programs GLOBAL PROPERTY TARVEL_WINDOW_TEST_PROGRAMS)
  add_custom_target(window-tests)
  if(window_programs)
    add_dependencies(window-tests ${window_programs})
  endif()
  list(JOIN threaded "\n" lines)
  file(WRITE ${PROJECT_BINARY_DIR}/threaded-tests.txt "${lines}\n")
endfunction()

# The tests' own ALSA configuration: alsa-lib's stock definitions with none of the files the stock
# configuration loads first (the machine's conf.d plug-ins, asound.conf, ~/.asoundrc) but the
# asoundrc under XDG_CONFIG_HOME, where a test redirects the default PCM. With the machine's
# plug-ins loaded, listing the devices opens (say) the PulseAudio plug-in, whose threads and
# failures then belong to the test.
find_file(TARVEL_ALSA_STOCK_CONFIG alsa.conf PATHS /usr/share/alsa NO_DEFAULT_PATH)
set(TARVEL_TEST_ALSA_CONFIG ${PROJECT_BINARY_DIR}/test-alsa/alsa.conf)
if(TARVEL_ALSA_STOCK_CONFIG)
  file(READ ${TARVEL_ALSA_STOCK_CONFIG} stock)
  string(FIND "${stock}" "@hooks [" hooks_start)
  string(FIND "${stock}" "\n]\n" hooks_end)
  if(hooks_start EQUAL -1 OR hooks_end LESS hooks_start)
    message(FATAL_ERROR "${TARVEL_ALSA_STOCK_CONFIG}: no leading @hooks block to replace")
  endif()
  math(EXPR rest_start "${hooks_end} + 3")
  string(SUBSTRING "${stock}" ${rest_start} -1 rest)
  file(WRITE ${TARVEL_TEST_ALSA_CONFIG} [=[
# Written by the build for the tests: alsa-lib's stock configuration, loading first only the asoundrc
# under XDG_CONFIG_HOME.
@hooks [
	{
		func load
		files [
			{
				@func concat
				strings [
					{ @func getenv vars [ XDG_CONFIG_HOME ] default "/nonexistent" }
					"/alsa/asoundrc"
				]
			}
		]
		errors false
	}
]
]=] "${rest}")
endif()

# What every window test runs with: the tests' ALSA configuration and a leak check that ignores
# only the named system libraries of window_tests_leaks.supp. The software GL driver, which the GL
# library loads and unloads with each context, is preloaded so that it stays for the exit-time
# check (the sanitizer then accepts a library loaded before its runtime).
find_file(TARVEL_SOFTWARE_GL_DRIVER swrast_dri.so PATHS /usr/lib/x86_64-linux-gnu/dri NO_DEFAULT_PATH)
set(TARVEL_WINDOW_TEST_ENVIRONMENT
  "ALSA_CONFIG_PATH=${TARVEL_TEST_ALSA_CONFIG}"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/window_tests_leaks.supp:print_suppressions=0"
  "ASAN_OPTIONS=verify_asan_link_order=0")
if(TARVEL_SOFTWARE_GL_DRIVER)
  list(APPEND TARVEL_WINDOW_TEST_ENVIRONMENT "LD_PRELOAD=${TARVEL_SOFTWARE_GL_DRIVER}")
endif()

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

  tarvel_shares_threads(library_threads ${folders})
  if("Threads::Threads" IN_LIST ARG_DEPS)
    set(library_threads TRUE)
  endif()
  set_property(TARGET ${target} PROPERTY TARVEL_SHARES_THREADS ${library_threads})

  if(TARVEL_BUILD_TESTS AND tests)
    add_executable(${target}_tests ${tests})
    tarvel_sources_share_threads(test_threads ${tests})
    set_property(TARGET ${target}_tests PROPERTY TARVEL_SHARES_THREADS ${test_threads})
    set_property(GLOBAL APPEND PROPERTY TARVEL_TEST_PROGRAMS ${target}_tests)
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gmock
                                                  GTest::gtest_main)
    tarvel_test_pch_target(pch)
    target_precompile_headers(${target}_tests REUSE_FROM ${pch})
    # Labelled with their program, so a sanitizer run can pick whole programs (ctest -L).
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS ${target}_tests ENVIRONMENT ALSA_CONFIG_PATH=${TARVEL_TEST_ALSA_CONFIG})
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
