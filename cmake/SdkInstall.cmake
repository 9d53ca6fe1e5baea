# Install as C libraries ship: versioned shared libraries, the public headers,
# a CMake package config with imported targets, and pkg-config files. Each file
# belongs to one component, and each component becomes one Debian package
# (cmake/SdkPackages.cmake): runtime (the SDK and its companion libraries),
# simulator (the simulated device as the driver library), dev (headers, link
# names, CMake and pkg-config files) and scope (the scope command and its
# manual page).
include(CMakePackageConfigHelpers)

# Each shared C library installs itself, its headers and its pkg-config file
# (sdk_c_library, cmake/SdkCLibrary.cmake) into the export set
# SDKVarnokDLLTargets: the one CMake package offers every library installed.
set(SDK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/SDKVarnokDLL)
install(EXPORT SDKVarnokDLLTargets
    NAMESPACE SDKVarnokDLL::
    DESTINATION ${SDK_CMAKE_DIR}
    COMPONENT dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/SDKVarnokDLLConfig.cmake.in
    ${PROJECT_BINARY_DIR}/SDKVarnokDLLConfig.cmake
    INSTALL_DESTINATION ${SDK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/SDKVarnokDLLConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/SDKVarnokDLLConfig.cmake
    ${PROJECT_BINARY_DIR}/SDKVarnokDLLConfigVersion.cmake
    DESTINATION ${SDK_CMAKE_DIR}
    COMPONENT dev)
