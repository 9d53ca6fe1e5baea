# Debian packages made with CPack from the same build as the install rules:
#
#   cmake --preset release && cmake --build --preset release
#   (cd build/release && cpack -G DEB)
#
# libsdkvarnok1          the runtime libraries: the SDK, the drawing surfaces,
#                        the measurements, the recording and the session
#                        libraries; it needs a driver library, the virtual
#                        package libdsovarnokusb1
# libdsovarnokusb-sim1   the simulated device as the driver library
#                        DSOVarnokUSB: it provides libdsovarnokusb1, and
#                        conflicts with and replaces any other provider, so a
#                        real driver's package takes its place
# libsdkvarnok-dev       headers, link names, CMake package and pkg-config files
# varnok-scope           the scope command and its manual page
#
# Shared-library dependencies are found by dpkg-shlibdeps from what the built
# files really link, so no build-only package appears among them. Every
# package carries the copyright file and the changelog under
# /usr/share/doc/<package>; the library packages are Multi-Arch: same
# (cmake/SdkDebPostBuild.cmake, run once the packages are made).
set(SDK_DEB_MAINTAINER "SDKVarnokDLL maintainers <maintainers@sdkvarnok.org>")
set(CPACK_PACKAGE_NAME sdkvarnok)
set(CPACK_PACKAGE_VENDOR "the SDKVarnokDLL authors")
set(CPACK_PACKAGE_CONTACT "${SDK_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SDK_DEB_MAINTAINER}")
# Each component's description opens with its own summary line. CPack puts a
# package summary of its own before every one of them unless that summary is
# its default one: it is set to that default, so that nothing is put before.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Packaged binaries carry no debugging symbols.
set(CPACK_STRIP_FILES ON)
# The libraries of this build are found by dpkg-shlibdeps in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/libs/simulator ${PROJECT_BINARY_DIR}/libs/surfaces
    ${PROJECT_BINARY_DIR}/libs/recording ${PROJECT_BINARY_DIR}/libs/measure
    ${PROJECT_BINARY_DIR}/libs/session)

set(CPACK_COMPONENTS_ALL runtime simulator dev)
if(TARGET varnok-scope)
    list(APPEND CPACK_COMPONENTS_ALL scope)
endif()

set(SDK_DRIVER_VIRTUAL_PACKAGE libdsovarnokusb${PROJECT_VERSION_MAJOR})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libsdkvarnok${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS ${SDK_DRIVER_VIRTUAL_PACKAGE})
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Runtime libraries of the two-channel USB storage scope SDK.\nThe SDK library SDKVarnokDLL, the drawing surfaces SdkSurfaces, the\nmeasurements SdkMeasure, the recording library SdkRecording and the\nsession library SdkSession. The SDK reaches the scope through a driver\nlibrary, DSOVarnokUSB, which another package provides (libdsovarnokusb-sim1:\nthe simulated device).")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME libdsovarnokusb-sim${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_PROVIDES ${SDK_DRIVER_VIRTUAL_PACKAGE})
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_CONFLICTS ${SDK_DRIVER_VIRTUAL_PACKAGE})
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_REPLACES ${SDK_DRIVER_VIRTUAL_PACKAGE})
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION
    "Simulated two-channel USB storage scope, as the SDK's driver library.\nThe driver library DSOVarnokUSB with a simulated device behind it, and its\ncontrol functions (signals, faults, timing). A real driver's package, which\nalso provides libdsovarnokusb1, replaces it.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libsdkvarnok-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Development files of the two-channel USB storage scope SDK.\nThe C headers, the link names, the CMake package and the pkg-config files.")

set(CPACK_DEBIAN_SCOPE_PACKAGE_NAME varnok-scope)
set(CPACK_DEBIAN_SCOPE_PACKAGE_SECTION electronics)
# The command drives the simulated device through its control functions.
set(CPACK_COMPONENT_SCOPE_DEPENDS runtime simulator)
set(CPACK_DEBIAN_SCOPE_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_COMPONENT_SCOPE_DESCRIPTION
    "Scope command of the two-channel USB storage scope SDK.\nRuns the SDK end to end on the simulated device and writes the screen as a PNG\nimage, the samples as CSV and a summary as JSON.")

# The copyright file and the changelog (gzip -n -9, as Debian ships it) in
# /usr/share/doc/<package> of every package.
find_program(SDK_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/tools/packaging/debian/changelog.in
    ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
execute_process(COMMAND ${SDK_GZIP} -n -9 -c ${PROJECT_BINARY_DIR}/debian/changelog
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.gz
    RESULT_VARIABLE gzip_status)
if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip failed on the changelog")
endif()
set(SDK_DEB_MULTIARCH_PACKAGES "")
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES ${PROJECT_SOURCE_DIR}/tools/packaging/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
        COMPONENT ${component}
        EXCLUDE_FROM_ALL)
    if(NOT component STREQUAL "scope")
        list(APPEND SDK_DEB_MULTIARCH_PACKAGES ${package})
    endif()
endforeach()

# CPack writes no Multi-Arch field: it is added to the library packages once
# they are made.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/SdkDebPostBuild.cmake)
set(CPACK_SDK_MULTIARCH_PACKAGES "${SDK_DEB_MULTIARCH_PACKAGES}")

include(CPack)
