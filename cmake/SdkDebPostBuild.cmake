# Run by CPack once the Debian packages are made (CPACK_POST_BUILD_SCRIPTS),
# for what CPack 3.25 cannot write itself. Each package is unpacked, changed,
# and built again from the same files:
#  - the packages named in CPACK_SDK_MULTIARCH_PACKAGES get "Multi-Arch: same";
#  - a package with shared libraries refreshes the loader's cache through the
#    ldconfig trigger, in place of the postinst and postrm scripts that CPack
#    writes to call ldconfig.
find_program(DPKG_DEB dpkg-deb REQUIRED)
set(scratch ${CPACK_TOPLEVEL_DIRECTORY}/post-build)
file(MAKE_DIRECTORY ${scratch})
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    get_filename_component(name ${deb} NAME_WE)
    set(tree ${scratch}/${name})
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${DPKG_DEB} -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    set(changed FALSE)

    file(READ ${tree}/DEBIAN/control control)
    string(REGEX MATCH "(^|\n)Package: ([^\n]*)" _ "${control}")
    set(package "${CMAKE_MATCH_2}")
    if(package IN_LIST CPACK_SDK_MULTIARCH_PACKAGES AND NOT control MATCHES "(^|\n)Multi-Arch:")
        string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*)\n" "\\1\\2\nMulti-Arch: same\n" control "${control}")
        file(WRITE ${tree}/DEBIAN/control "${control}")
        set(changed TRUE)
    endif()

    foreach(script postinst postrm)
        if(EXISTS ${tree}/DEBIAN/${script})
            file(READ ${tree}/DEBIAN/${script} text)
            # CPack's script does nothing but call ldconfig.
            string(REGEX REPLACE "#![^\n]*|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]" "" rest "${text}")
            if(text MATCHES "ldconfig" AND rest STREQUAL "")
                file(REMOVE ${tree}/DEBIAN/${script})
                file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
                set(changed TRUE)
            endif()
        endif()
    endforeach()

    if(changed)
        execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz -b ${tree} ${deb}
            OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endif()
    file(REMOVE_RECURSE ${tree})
endforeach()
