# Install as C libraries ship: versioned shared libraries, the public headers,
# a CMake package config with imported targets, and pkg-config files. Each file
# belongs to one component, and each component becomes one Debian package
# (cmake/SdkPackages.cmake): runtime (the libraries, with the simulated device
# as the driver library), dev (headers, link names, CMake and pkg-config
# files) and scope (the scope command and its manual page).
include(CMakePackageConfigHelpers)

install(TARGETS SDKVarnokDLL DSOVarnokUSB
    EXPORT SDKVarnokDLLTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/SDKVarnokDLL COMPONENT dev)

set(SDK_PC_FILES SDKVarnokDLL)

# The drawing surfaces ship beside the SDK, header next to sdk_api.h.
if(TARGET SdkSurfaces)
    install(TARGETS SdkSurfaces
        EXPORT SDKVarnokDLLTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/SDKVarnokDLL COMPONENT dev)
    list(APPEND SDK_PC_FILES SdkSurfaces)
endif()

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

file(RELATIVE_PATH SDK_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
foreach(pc IN LISTS SDK_PC_FILES)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)
endforeach()
