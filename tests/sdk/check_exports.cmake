# Compares the dynamic symbols that LIBRARY defines with the functions that
# the public headers declare with the export macro:
#
#   cmake -DLIBRARY=libSDKVarnokDLL.so -DHEADERS=sdk_api.h -DMACRO=SDK_API
#         [-DHEADERS2=... -DMACRO2=...] -P check_exports.cmake
#
# (HEADERS is a list with "|" between the files; HEADERS2 and MACRO2 name a
# second interface of the same library, as the simulated device's control
# functions beside the driver operations. LEAVE_OUT names a list of exports,
# in the form of the libraries' .exports files, that this build leaves out.)
include(${CMAKE_CURRENT_LIST_DIR}/header_exports.cmake)

execute_process(COMMAND nm -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(actual "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" name "${line}")
    # The version node the linker adds is not a symbol of ours.
    if(NOT name MATCHES "^(_init|_fini)$" AND NOT line MATCHES " A ")
        list(APPEND actual ${name})
    endif()
endforeach()
list(SORT actual)

string(REPLACE "|" ";" headers "${HEADERS}")
header_exports(expected MACRO ${MACRO} HEADERS ${headers})
if(DEFINED HEADERS2)
    string(REPLACE "|" ";" headers "${HEADERS2}")
    header_exports(more MACRO ${MACRO2} HEADERS ${headers})
    list(APPEND expected ${more})
    list(SORT expected)
endif()

if(DEFINED LEAVE_OUT)
    exports_list_names(${LEAVE_OUT} left_out)
    list(REMOVE_ITEM expected ${left_out})
endif()

if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "exported symbols differ from the header's declarations\n  declared: ${expected}\n  exported: ${actual}")
endif()
list(LENGTH actual count)
message(STATUS "${count} exports, as the header declares")
