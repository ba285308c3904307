# Shared build rules. Every folder under src/ is one static library whose sources
# are the .cpp/.h files in it; a folder's CMakeLists only names its dependencies.

set(FV_WARNINGS -Wall -Wextra -Werror)

# Test code is mostly gtest's expanded macros: at -O2 with full debug info a
# test file costs about twice the compile time of -O1 with line tables, and
# the tests run no faster for it. The code under test keeps the build type's
# flags; line tables keep test failures and sanitizer reports readable.
set(FV_TEST_CODE_FLAGS "")
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
  set(FV_TEST_CODE_FLAGS -O1 -g1)
endif()

# Full debug info costs a fifth of a file's compile time and makes most of
# the objects' and programs' size, which every link then reads. A build that
# is only read through its output (CI, the sanitizer sub-builds) keeps line
# tables (-g1): backtraces and sanitizer reports still name functions, files
# and lines; only a debugger's view of local variables is lost.
option(FV_LINE_TABLES_ONLY "Line tables (-g1) instead of full debug info" OFF)
if(FV_LINE_TABLES_ONLY)
  foreach(_flags CMAKE_CXX_FLAGS_RELWITHDEBINFO CMAKE_CXX_FLAGS_DEBUG)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" ${_flags} "${${_flags}}")
  endforeach()
endif()

# GNU ld takes seconds for each of the test programs, which link most of the
# libraries; lld links the same objects in a fraction of that.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld FV_HAVE_LLD)
if(FV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The sanitizer and fuzz sub-builds are one step each of the outer build; on a
# small machine they are most of its critical path, so each may use every core
# this process may use (a CI runner may be pinned to fewer than the machine has).
execute_process(COMMAND nproc OUTPUT_VARIABLE FV_SUBBUILD_JOBS OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _nproc_result)
if(NOT _nproc_result EQUAL 0 OR NOT FV_SUBBUILD_JOBS MATCHES "^[0-9]+$")
  cmake_host_system_information(RESULT FV_SUBBUILD_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
endif()

# A clean build compiles the same Qt and test headers again for every file;
# batching a target's files into a few translation units parses them once per
# batch. A file-local name (anonymous namespace, static) is therefore seen
# by the files after it in its batch: such names are specific to their file.
option(FV_UNITY_BUILD "Compile each target's files in batches" ON)
set(FV_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch when FV_UNITY_BUILD is on")

function(fv_unity_build target)
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ${FV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${FV_UNITY_BATCH_SIZE})
endfunction()

function(fv_library name)
  cmake_parse_arguments(FV "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(_cpp ${_sources})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    # A folder whose code has not landed yet still names its place in the order.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${FV_DEPS})
    return()
  endif()
  # Headers are listed too, so that moc knows every class with signals even
  # when a header appears after the build folder was made.
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${FV_WARNINGS})
  target_link_libraries(${name} PUBLIC ${FV_DEPS})
  fv_unity_build(${name})
endfunction()

# One test program per tested folder: tests/<folder>/*.cpp linked against the
# folder's library and the shared test support. The files compile in batches:
# each keeps its helpers, aliases and using-directives in a namespace named
# after the file, so that a name means in a batch what it means in the file.
function(fv_tests folder)
  cmake_parse_arguments(FV "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  set(_exe test_${folder})
  add_executable(${_exe} ${_sources})
  set_target_properties(${_exe} PROPERTIES UNITY_BUILD ${FV_UNITY_BUILD}
                                           UNITY_BUILD_BATCH_SIZE ${FV_UNITY_BATCH_SIZE})
  target_compile_options(${_exe} PRIVATE ${FV_WARNINGS} ${FV_TEST_CODE_FLAGS})
  target_link_libraries(${_exe} PRIVATE fv_test_support ${FV_DEPS} GTest::gtest GTest::gmock)
  # A case's name comes from its table's name generator; the printed value
  # (bytes and pointers for most case types) stays out of ctest's names.
  gtest_discover_tests(${_exe}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
