# The Debian package: made with cpack from this build, checked by lintian (when
# installed) and unpacked to check its documents byte for byte. A package is
# made from a plain Release build; in others the test skips.
add_executable(package_test ${CMAKE_CURRENT_LIST_DIR}/package_test.cpp)
target_link_libraries(package_test PRIVATE vorn_support GTest::gtest_main vorn_test_warnings)
add_dependencies(package_test langcomp siglist langtool man_pages package_docs)
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VORN_SANITIZE)
  set(_package_test_release 1)
else()
  set(_package_test_release 0)
endif()
target_compile_definitions(package_test PRIVATE
  PACKAGE_CPACK="${CMAKE_CPACK_COMMAND}"
  PACKAGE_BUILD_DIR="${PROJECT_BINARY_DIR}"
  PACKAGE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  PACKAGE_VERSION="${PROJECT_VERSION}"
  PACKAGE_RELEASE_BUILD=${_package_test_release})
# Each test packs anew; cpack writes its install manifest into the build folder, so one at a time.
gtest_discover_tests(package_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600 RESOURCE_LOCK vorn_package)
