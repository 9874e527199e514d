# The Debian package: made with cpack from this build, checked by lintian (when
# installed) and unpacked to check its documents byte for byte. A package is
# made from a plain Release build; in others the test skips.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VORN_SANITIZE)
  set(_package_test_release 1)
else()
  set(_package_test_release 0)
endif()
# Each test packs anew; cpack writes its install manifest into the build folder, so one at a time.
vorn_e2e_test(package_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/package_test.cpp
  DEPENDS langcomp siglist langtool man_pages package_docs
  DEFINITIONS
    PACKAGE_CPACK="${CMAKE_CPACK_COMMAND}"
    PACKAGE_BUILD_DIR="${PROJECT_BINARY_DIR}"
    PACKAGE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PACKAGE_VERSION="${PROJECT_VERSION}"
    PACKAGE_RELEASE_BUILD=${_package_test_release}
  PROPERTIES TIMEOUT 600 RESOURCE_LOCK vorn_package)
