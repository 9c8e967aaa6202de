# One library per folder: every .cpp under the folder (but *_test.cpp) builds the library,
# every *_test.cpp joins the folder's test program. Include paths start at the repository root.
#
# A large library may be built as several component targets, each over some of its sub-folders.
#
# A component may also take single files (FILES, globs) and leave some out (EXCLUDE, regexes),
# where a folder's files serve layers on both sides of another component.
#
#   tarvel_library(<target> [DIRS <folders>...] [FILES <globs>...] [EXCLUDE <regexes>...]
#                  [DEPS <targets>...])
function(tarvel_library target)
  cmake_parse_arguments(ARG "" "" "DIRS;FILES;EXCLUDE;DEPS" ${ARGN})
  if(NOT ARG_DIRS AND NOT ARG_FILES)
    set(ARG_DIRS .)
  endif()

  set(all_sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND all_sources ${dir_sources})
  endforeach()
  foreach(pattern IN LISTS ARG_FILES)
    file(GLOB file_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
    list(APPEND all_sources ${file_sources})
  endforeach()
  foreach(regex IN LISTS ARG_EXCLUDE)
    list(FILTER all_sources EXCLUDE REGEX ${regex})
  endforeach()
  set(sources ${all_sources})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(tests ${all_sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")

  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC fmt::fmt ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE fmt::fmt ${ARG_DEPS})
  endif()

  if(TARVEL_BUILD_TESTS AND tests)
    add_executable(${target}_tests ${tests})
    target_link_libraries(${target}_tests PRIVATE ${target} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
