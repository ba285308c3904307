# The viewer's table of real-world form classes once more under
# AddressSanitizer: a sub-build of this source tree with the sanitizer on that
# builds only the program made of that table (the libraries it needs and one
# test file), run by ctest. Leak checks stay off: the rendering and font
# libraries keep caches for the process's lifetime. Its reports are read, not
# stepped through: line tables name every frame's function, file and line.
include(ExternalProject)

set(_asan_bin ${CMAKE_BINARY_DIR}/viewer-asan)
ExternalProject_Add(viewer_asan
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${_asan_bin}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DFV_SANITIZE=address
             -DFV_LINE_TABLES_ONLY=ON
             -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DFV_UNITY_BUILD=${FV_UNITY_BUILD}
             -DFV_UNITY_BATCH_SIZE=${FV_UNITY_BATCH_SIZE}
             -DCMAKE_PREFIX_PATH=${CMAKE_PREFIX_PATH}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${_asan_bin} --target test_viewer_real_forms -j ${FV_SUBBUILD_JOBS}
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_asan_bin}/tests/test_viewer_real_forms)

add_test(NAME viewer_asan_real_forms
         COMMAND ${_asan_bin}/tests/test_viewer_real_forms)
# The whole table is one process and the sanitizer slows it several times:
# beside a busy build one large form alone took five and a half minutes, so
# the bound leaves room for a loaded machine and still ends a hang.
# A fresh build folder has no timings of earlier runs, and ctest starts the
# tests in the order they were declared: the COST puts the longest first, so
# on two cores it runs beside the short ones instead of alone at the end. It
# computes all the time: two of ctest's jobs (make test runs two per core).
set_tests_properties(viewer_asan_real_forms PROPERTIES
  LABELS sanitizer TIMEOUT 1800 COST 1000 PROCESSORS 2
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
