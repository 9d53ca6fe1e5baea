# Install as C libraries ship: versioned shared libraries, the public header,
# a CMake package config with an imported target, and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS SDKVarnokDLL DSOVarnokUSB
    EXPORT SDKVarnokDLLTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/SDKVarnokDLL)

# The drawing surfaces (off Windows) ship beside the SDK, header next to sdk_api.h.
if(TARGET SdkSurfaces)
    install(TARGETS SdkSurfaces
        EXPORT SDKVarnokDLLTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/SDKVarnokDLL)
endif()

set(SDK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/SDKVarnokDLL)
install(EXPORT SDKVarnokDLLTargets
    NAMESPACE SDKVarnokDLL::
    DESTINATION ${SDK_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/SDKVarnokDLLConfig.cmake.in
    ${PROJECT_BINARY_DIR}/SDKVarnokDLLConfig.cmake
    INSTALL_DESTINATION ${SDK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/SDKVarnokDLLConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/SDKVarnokDLLConfig.cmake
    ${PROJECT_BINARY_DIR}/SDKVarnokDLLConfigVersion.cmake
    DESTINATION ${SDK_CMAKE_DIR})

file(RELATIVE_PATH SDK_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/SDKVarnokDLL.pc.in
    ${PROJECT_BINARY_DIR}/SDKVarnokDLL.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/SDKVarnokDLL.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
