# zet_library(<name> [DIRS <folder>...] [TREES <folder>...] [LIBS <target>...])
#
# Defines a library from every *.cc directly inside the DIRS folders and
# anywhere below the TREES folders (a layer split into subfolders by subject).
# A folder's main.cc is an executable's entry point, never library code.
# While a library has no sources yet it is an interface target, so dependents
# link it unchanged. The repository root is the include root:
# #include "engine/core/values/x.h".
function(zet_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;TREES;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cc")
    list(FILTER found EXCLUDE REGEX "/main\\.cc$")
    list(APPEND sources ${found})
  endforeach()
  foreach(dir IN LISTS ARG_TREES)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cc")
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# zet_test_folder(<folder> [TREE] LIBS <target>...)
#
# Builds one test executable from every *.cc in tests/<folder> (with TREE,
# also from its subfolders, which mirror a layer's subfolders) and registers
# its tests with CTest under the label <folder> (ctest -L engine/core).
# Tests find their fixtures through ZET_TEST_DATA (the test folder) and
# ZET_SOURCE_DIR (the repository root).
function(zet_test_folder folder)
  cmake_parse_arguments(ARG "TREE" "" "LIBS" ${ARGN})
  set(dir "${PROJECT_SOURCE_DIR}/tests/${folder}")
  if(ARG_TREE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cc")
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cc")
  endif()
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" exe "test_${folder}")
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} zettest zetfakes GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    ZET_TEST_DATA="${dir}" ZET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    TEST_LIST ${exe}_TESTS
    PROPERTIES LABELS "${folder}")
  # The environment is set by a script of our own that CTest reads after the
  # discovered tests: a list handed to the discovery's PROPERTIES is split
  # into arguments of their own, so only its first entry would take effect.
  set(environment_script "${CMAKE_CURRENT_BINARY_DIR}/${exe}_environment.cmake")
  file(WRITE "${environment_script}"
       "if(${exe}_TESTS)\n"
       "  set_tests_properties(\${${exe}_TESTS} PROPERTIES ENVIRONMENT [==[${ZET_TEST_ENVIRONMENT}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${environment_script}")
endfunction()
