# The project's shared C libraries (the SDK, the simulated driver, the
# surfaces, the measurements, the recording and the session libraries) are
# all made the same
# way, by sdk_c_library():
#
#   sdk_c_library(<name>
#       EXPORTS <files>...           the library's exports, one a line (below)
#       [SOURCES <files>...]
#       [PUBLIC_HEADERS <files>...]  installed under include/SDKVarnokDLL
#       [INCLUDE_DIRS <dirs>...]     more build-tree include folders of its
#                                    callers (include/ is always one)
#       [COMPONENT <name>]           the install component (runtime)
#       [KILL_AT]                    32-bit Windows: export the plain names of
#                                    __stdcall functions (see below)
#       [PC_DESCRIPTION <text>]      the pkg-config file's description
#       [PC_REQUIRES <text>] [PC_LIBS_PRIVATE <text>])
#
# It makes the shared library with hidden visibility, the project's version
# and soname, and the export tables generated from the one list: a version
# script off Windows, <name>.def and <name>.x86.def on Windows. The library is
# installed into the one CMake package (SDKVarnokDLL::<name>, export set
# SDKVarnokDLLTargets) with its headers and a pkg-config file of its own;
# installed into the system's library folder it carries no RPATH.
#
# The list of exports (<name>.exports beside the library): one a line,
#
#   <name> [<bytes>] [@<ordinal>]
#
# <bytes>: the bytes of a __stdcall function's arguments, which 32-bit Windows
# decorates its name with (sdSearchDevice@4); none for a plain C call.
# @<ordinal>: exported by that ordinal alone, without a name (NONAME), as the
# driver's operations are. '#' starts a comment.
#
# 32-bit Windows: the DLL is linked from the .x86.def, whose decorated names
# the compiler's symbols match. With KILL_AT the DLL exports the plain names
# (--kill-at), and its import library is made again from the .x86.def with
# dlltool, so that the decorated names 32-bit callers ask for map onto them.

set(SDK_EXPORTS_DIR ${PROJECT_BINARY_DIR}/exports)

# Installed into the system's library folder (as the Debian packages are), the
# libraries and programs need no RPATH; installed under another prefix, a
# library finds the driver library beside it and a program the libraries in
# ../lib.
set(SDK_LIBRARY_INSTALL_RPATH "")
set(SDK_PROGRAM_INSTALL_RPATH "")
if(NOT WIN32 AND NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES
   AND NOT "${CMAKE_INSTALL_FULL_LIBDIR}" IN_LIST CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES)
    set(SDK_LIBRARY_INSTALL_RPATH "$ORIGIN")
    file(RELATIVE_PATH libdir_from_bindir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set(SDK_PROGRAM_INSTALL_RPATH "$ORIGIN/${libdir_from_bindir}")
endif()

# The definition file a Windows DLL links with: the .x86.def on 32-bit x86.
set(SDK_DEF_SUFFIX "")
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(SDK_DEF_SUFFIX ".x86")
endif()

# sdk_export_tables(<name> <exports files>...): writes <name>.map, <name>.def and
# <name>.x86.def under ${SDK_EXPORTS_DIR} (only where they change) and sets
# <name>_MAP, <name>_DEF (the one this target links with) and <name>_X86_DEF
# in the caller's scope. The driver's import library is made from the same
# tables before the simulated driver itself is declared.
function(sdk_export_tables name)
    set(lines "")
    foreach(list_file IN LISTS ARGN)
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
        # Read whole: a ';' in a comment must not split a line in two.
        file(READ ${list_file} text)
        string(REPLACE ";" "," text "${text}")
        string(REGEX MATCHALL "[^\n]+" file_lines "${text}")
        list(APPEND lines ${file_lines})
    endforeach()
    list(GET ARGN 0 list_file)
    set(map_names "")
    set(def "")
    set(def_x86 "")
    set(count 0)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "#.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line STREQUAL "")
            continue()
        endif()
        if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)([ \t]+([0-9]+))?([ \t]+@([0-9]+))?$")
            message(FATAL_ERROR "${list_file}: '${line}' is not <name> [<bytes>] [@<ordinal>]")
        endif()
        set(symbol ${CMAKE_MATCH_1})
        set(bytes "${CMAKE_MATCH_3}")
        set(ordinal "${CMAKE_MATCH_5}")
        set(decorated ${symbol})
        if(NOT bytes STREQUAL "")
            set(decorated "${symbol}@${bytes}")
        endif()
        set(suffix "")
        if(NOT ordinal STREQUAL "")
            set(suffix " @${ordinal} NONAME")
        endif()
        string(APPEND map_names "        ${symbol};\n")
        string(APPEND def "    ${symbol}${suffix}\n")
        string(APPEND def_x86 "    ${decorated}${suffix}\n")
        math(EXPR count "${count} + 1")
    endforeach()
    if(count EQUAL 0)
        message(FATAL_ERROR "${list_file} lists no exports")
    endif()
    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${list_file})
    set(banner "Made by the build from ${source}: change that list, not this file.")
    file(CONFIGURE OUTPUT ${SDK_EXPORTS_DIR}/${name}.map
        CONTENT "/* ${banner} */\n{\n    global:\n${map_names}    local:\n        *;\n};\n")
    file(CONFIGURE OUTPUT ${SDK_EXPORTS_DIR}/${name}.def
        CONTENT "; ${banner}\nLIBRARY ${name}\nEXPORTS\n${def}")
    file(CONFIGURE OUTPUT ${SDK_EXPORTS_DIR}/${name}.x86.def
        CONTENT "; ${banner}\n; 32-bit x86: the names as the compiler decorates __stdcall ones.\nLIBRARY ${name}\nEXPORTS\n${def_x86}")
    set(${name}_MAP ${SDK_EXPORTS_DIR}/${name}.map PARENT_SCOPE)
    set(${name}_DEF ${SDK_EXPORTS_DIR}/${name}${SDK_DEF_SUFFIX}.def PARENT_SCOPE)
    set(${name}_X86_DEF ${SDK_EXPORTS_DIR}/${name}.x86.def PARENT_SCOPE)
    set(${name}_PLAIN_DEF ${SDK_EXPORTS_DIR}/${name}.def PARENT_SCOPE)
endfunction()

function(sdk_c_library name)
    cmake_parse_arguments(ARG "KILL_AT" "COMPONENT;PC_DESCRIPTION;PC_REQUIRES;PC_LIBS_PRIVATE"
                          "EXPORTS;SOURCES;PUBLIC_HEADERS;INCLUDE_DIRS" ${ARGN})
    if(NOT ARG_EXPORTS)
        message(FATAL_ERROR "sdk_c_library(${name}): EXPORTS <file> is required")
    endif()
    if(NOT ARG_COMPONENT)
        set(ARG_COMPONENT runtime)
    endif()
    set(list_files "")
    foreach(file IN LISTS ARG_EXPORTS)
        get_filename_component(file ${file} ABSOLUTE)
        list(APPEND list_files ${file})
    endforeach()
    sdk_export_tables(${name} ${list_files})
    list(GET list_files 0 list_file)

    add_library(${name} SHARED ${ARG_SOURCES})
    # The public headers as <SDKVarnokDLL/...>; installed, "sdk_api.h" as well.
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/SDKVarnokDLL>)
    foreach(dir IN LISTS ARG_INCLUDE_DIRS)
        target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${dir}>)
    endforeach()
    target_compile_options(${name} PRIVATE ${SDK_COMPILE_WARNINGS})
    set_target_properties(${name} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}
        INSTALL_RPATH "${SDK_LIBRARY_INSTALL_RPATH}"
        SDK_EXPORT_LIST ${list_file}
        SDK_EXPORT_MAP ${${name}_MAP}
        SDK_EXPORT_DEF ${${name}_PLAIN_DEF}
        SDK_EXPORT_X86_DEF ${${name}_X86_DEF})
    if(ARG_PUBLIC_HEADERS)
        set_target_properties(${name} PROPERTIES PUBLIC_HEADER "${ARG_PUBLIC_HEADERS}")
    endif()

    if(WIN32)
        target_sources(${name} PRIVATE ${${name}_DEF})
        if(ARG_KILL_AT AND SDK_DEF_SUFFIX)
            # The linker's own import library would carry the plain names,
            # which no 32-bit caller of a __stdcall function asks for: it is
            # replaced by one that maps _sdSearchDevice@4 onto sdSearchDevice.
            target_link_options(${name} PRIVATE -Wl,--kill-at)
            add_custom_command(TARGET ${name} POST_BUILD
                COMMAND ${SDK_MINGW_DLLTOOL}
                    --input-def ${${name}_X86_DEF}
                    --dllname ${name}.dll --kill-at
                    --output-lib $<TARGET_LINKER_FILE:${name}>
                VERBATIM)
        endif()
    else()
        # Only the listed names leave the library, and a listed name that the
        # library does not define fails the link.
        target_link_options(${name} PRIVATE
            -Wl,--version-script=${${name}_MAP}
            -Wl,--no-undefined-version
            ${SDK_NO_UNDEFINED_FLAG})
        set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${${name}_MAP})
    endif()

    install(TARGETS ${name}
        EXPORT SDKVarnokDLLTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ARG_COMPONENT}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${ARG_COMPONENT} NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/SDKVarnokDLL COMPONENT dev)

    # pkg-config: relocatable, the prefix found from where the file lies.
    set(SDK_PC_NAME ${name})
    set(SDK_PC_DESCRIPTION "${ARG_PC_DESCRIPTION}")
    set(SDK_PC_REQUIRES "")
    if(ARG_PC_REQUIRES)
        set(SDK_PC_REQUIRES "Requires: ${ARG_PC_REQUIRES}\n")
    endif()
    set(SDK_PC_LIBS_PRIVATE "")
    if(ARG_PC_LIBS_PRIVATE)
        set(SDK_PC_LIBS_PRIVATE "Libs.private: ${ARG_PC_LIBS_PRIVATE}\n")
    endif()
    file(RELATIVE_PATH SDK_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/SdkCLibrary.pc.in ${PROJECT_BINARY_DIR}/${name}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${name}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)
endfunction()
