# Header-only libraries for the Windows cross build, taken from the build
# machine's Debian packages (CLI11, nlohmann-json, Boost). Their package files
# name /usr/include as the include folder, which would put the host C
# library's headers before MinGW's: each library's own folder is linked into a
# folder of the build tree that holds nothing else, and an interface target of
# the usual name points there.
#
#   sdk_host_headers(<target> <folder or header under /usr/include>...)
function(sdk_host_headers target)
    if(TARGET ${target})
        return()
    endif()
    string(MAKE_C_IDENTIFIER "${target}" folder_name)
    set(folder ${PROJECT_BINARY_DIR}/host-headers/${folder_name})
    file(MAKE_DIRECTORY ${folder})
    foreach(entry IN LISTS ARGN)
        if(NOT EXISTS /usr/include/${entry})
            message(FATAL_ERROR "${target}: /usr/include/${entry} is missing (scripts/install-deps.sh installs it)")
        endif()
        if(NOT EXISTS ${folder}/${entry})
            file(CREATE_LINK /usr/include/${entry} ${folder}/${entry} SYMBOLIC)
        endif()
    endforeach()
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${folder}
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${folder})
endfunction()
