# The viewer's table of real-world form classes once more under
# AddressSanitizer: a sub-build of this source tree with the sanitizer on that
# builds only the viewer's tests, run by ctest on that table alone. Leak
# checks stay off: the rendering and font libraries keep caches for the
# process's lifetime.
include(ExternalProject)

set(_asan_bin ${CMAKE_BINARY_DIR}/viewer-asan)
ExternalProject_Add(viewer_asan
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${_asan_bin}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DFV_SANITIZE=address
             -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
             -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
             -DCMAKE_PREFIX_PATH=${CMAKE_PREFIX_PATH}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${_asan_bin} --target test_viewer -j 2
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_asan_bin}/tests/test_viewer)

add_test(NAME viewer_asan_real_forms
         COMMAND ${_asan_bin}/tests/test_viewer --gtest_filter=*RealForm*)
set_tests_properties(viewer_asan_real_forms PROPERTIES
  LABELS sanitizer TIMEOUT 600
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
