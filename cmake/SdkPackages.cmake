# Debian packages made with CPack from the same build as the install rules:
#
#   cmake --preset release && cmake --build --preset release
#   (cd build/release && cpack -G DEB)
#
# libsdkvarnok1     the runtime libraries: the SDK, the drawing surfaces, the
#                   recording library and the simulated device as the driver
#                   library DSOVarnokUSB
# libsdkvarnok-dev  headers, link names, CMake package and pkg-config files
# varnok-scope      the scope command and its manual page
#
# Shared-library dependencies are found by dpkg-shlibdeps from what the built
# files really link, so no build-only package appears among them.
set(CPACK_PACKAGE_NAME sdkvarnok)
set(CPACK_PACKAGE_VENDOR "The SDKVarnokDLL developers")
set(CPACK_PACKAGE_CONTACT "SDKVarnokDLL developers <sdkvarnok@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The libraries of this build are found by dpkg-shlibdeps in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/libs/simulator ${PROJECT_BINARY_DIR}/libs/surfaces
    ${PROJECT_BINARY_DIR}/libs/recording ${PROJECT_BINARY_DIR}/libs/measure
    ${PROJECT_BINARY_DIR}/libs/session)

set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET varnok-scope)
    list(APPEND CPACK_COMPONENTS_ALL scope)
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libsdkvarnok${PROJECT_VERSION_MAJOR})
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Runtime libraries of the two-channel USB storage scope SDK.\nThe SDK library SDKVarnokDLL, the drawing surfaces SdkSurfaces, the\nmeasurements SdkMeasure, the recording library SdkRecording, the session\nlibrary SdkSession and the simulated device, installed as the driver library\nDSOVarnokUSB.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libsdkvarnok-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Development files of the two-channel USB storage scope SDK.\nThe C headers, the link names, the CMake package and the pkg-config files.")

set(CPACK_DEBIAN_SCOPE_PACKAGE_NAME varnok-scope)
set(CPACK_DEBIAN_SCOPE_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_SCOPE_DEPENDS runtime)
set(CPACK_DEBIAN_SCOPE_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_COMPONENT_SCOPE_DESCRIPTION
    "Scope command of the two-channel USB storage scope SDK.\nRuns the SDK end to end on the simulated device and writes the screen as a PNG\nimage, the samples as CSV and a summary as JSON.")

include(CPack)
