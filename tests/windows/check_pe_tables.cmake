# Reads the export and import tables of the two DLLs with objdump -p:
#  - DRIVER_DEF (made by the build from the driver's list of exports) gives
#    each operation that DRIVER_HEADER declares the ordinal beside it there;
#  - SDK: exports exactly the functions that SDK_HEADER declares (by name),
#    imports from DSOVarnokUSB.dll exactly the ordinals in DRIVER_DEF and
#    nothing by name,
#    draws through GDI32's five pen and line functions, sleeps with Sleep, and
#    needs no MinGW runtime DLL;
#  - DRIVER: exports those ordinals without a name (its other exports, the
#    simulated device's control functions, carry names);
#  - both import from Windows' own DLLs alone (beside the SDK's driver);
#  - both are PE files of FORMAT (pei-x86-64 or pei-i386), if given;
#  - on x86, SDK_DEF_X86 and DRIVER_DEF_X86 (the definition files with the
#    decorated __stdcall names) list what SDK_DEF and DRIVER_DEF list.
#
#   cmake -DOBJDUMP=... -DSDK=SDKVarnokDLL.dll -DDRIVER=DSOVarnokUSB.dll
#         -DSDK_HEADER=sdk_api.h -DDRIVER_HEADER=dso_driver.h -DDRIVER_DEF=DSOVarnokUSB.def
#         [-DFORMAT=pei-i386 -DSDK_DEF=... -DSDK_DEF_X86=... -DDRIVER_DEF_X86=...]
#         -P check_pe_tables.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../sdk/header_exports.cmake)

set(failures "")
macro(fail text)
    string(APPEND failures "\n  ${text}")
endmacro()

function(read_pe_tables file prefix)
    execute_process(COMMAND ${OBJDUMP} -p ${file}
        OUTPUT_VARIABLE dump RESULT_VARIABLE status ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "objdump -p failed on ${file}: ${err}")
    endif()
    if(DEFINED FORMAT AND NOT dump MATCHES "file format ${FORMAT}\n")
        fail("${file} is not ${FORMAT}")
        set(failures "${failures}" PARENT_SCOPE)
    endif()
    string(REPLACE ";" "," dump "${dump}")
    string(REGEX MATCHALL "[^\n]*\n" lines "${dump}")

    set(section "")
    set(dll "")
    set(imports_by_name "")     # dll|name
    set(imports_by_ordinal "")  # dll|ordinal
    set(export_ordinals "")
    set(export_names "")        # index|name
    set(ordinal_base 1)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "\n$" "" line "${line}")
        if(line MATCHES "^The Import Tables")
            set(section imports)
        elseif(line MATCHES "^The Export Tables")
            set(section exports)
        elseif(line MATCHES "^The Function Table|^PE File Base Relocations|^There is a")
            set(section "")
        elseif(section STREQUAL "imports")
            if(line MATCHES "DLL Name: (.+)$")
                set(dll "${CMAKE_MATCH_1}")
            elseif(line MATCHES "^\t([0-9a-fA-F]+)\t +([0-9a-fA-F]+) +(.+)$")
                set(thunk "${CMAKE_MATCH_1}")
                set(number "${CMAKE_MATCH_2}")
                set(name "${CMAKE_MATCH_3}")
                string(LENGTH "${thunk}" thunk_length)
                if(name STREQUAL "<none>" AND (thunk_length EQUAL 16 OR thunk_length EQUAL 8)
                   AND thunk MATCHES "^8")
                    # An import by ordinal: the top bit of the 64- or 32-bit
                    # thunk is set and its low 16 bits are the ordinal (objdump
                    # prints the number beside it in hex on one, decimal on
                    # the other).
                    math(EXPR low_start "${thunk_length} - 4")
                    string(SUBSTRING "${thunk}" ${low_start} 4 low)
                    math(EXPR number "0x${low}")
                    list(APPEND imports_by_ordinal "${dll}|${number}")
                else()
                    string(REGEX REPLACE " .*" "" name "${name}")
                    list(APPEND imports_by_name "${dll}|${name}")
                endif()
            endif()
        elseif(section STREQUAL "exports")
            if(line MATCHES "^Ordinal Base[ \t]+([0-9]+)")
                set(ordinal_base "${CMAKE_MATCH_1}")
            elseif(line MATCHES "^\t\\[ *([0-9]+)\\] \\+base\\[ *([0-9]+)\\] +([0-9a-fA-F]+) Export RVA")
                set(ordinal "${CMAKE_MATCH_2}")
                set(rva "${CMAKE_MATCH_3}")
                if(NOT rva MATCHES "^0+$")  # an unused slot of the table
                    list(APPEND export_ordinals "${ordinal}")
                endif()
            elseif(line MATCHES "^\t\\[ *([0-9]+)\\] (.+)$")
                list(APPEND export_names "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
            endif()
        endif()
    endforeach()
    foreach(var imports_by_name imports_by_ordinal export_ordinals export_names ordinal_base)
        set(${prefix}_${var} "${${var}}" PARENT_SCOPE)
    endforeach()
endfunction()

# The sixteen ordinals of the driver's definition file, each the one that the
# driver interface's header gives the operation.
file(STRINGS ${DRIVER_DEF} def_lines REGEX "@[0-9]+")
set(driver_ordinals "")
set(def_pairs "")
foreach(line IN LISTS def_lines)
    if(NOT line MATCHES "NONAME")
        fail("${DRIVER_DEF}: '${line}' is not NONAME")
    endif()
    string(REGEX MATCH "^[ \t]*([A-Za-z0-9_]+)[^@]*@([0-9]+)" _ "${line}")
    list(APPEND driver_ordinals ${CMAKE_MATCH_2})
    list(APPEND def_pairs "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
endforeach()
list(SORT driver_ordinals COMPARE NATURAL)
header_exports(driver_names MACRO DRV_API HEADERS ${DRIVER_HEADER} ORDINALS header_pairs)
list(SORT def_pairs)
list(SORT header_pairs)
if(NOT def_pairs STREQUAL header_pairs)
    fail("${DRIVER_DEF} does not give the operations the ordinals of ${DRIVER_HEADER}\n    header: ${header_pairs}\n    def:    ${def_pairs}")
endif()

# 32-bit x86: the definition files with the __stdcall names list the same
# names, in the same order, with the same ordinals as the plain ones.
function(undecorated_def_lines def out)
    file(STRINGS ${def} lines REGEX "^[ \t]+[A-Za-z]")
    set(result "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]+([A-Za-z0-9_]+)(@[0-9]+)?[ \t]*" "\\1 " line "${line}")
        string(REGEX REPLACE "[ \t]+" " " line "${line}")
        string(STRIP "${line}" line)
        list(APPEND result "${line}")
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()
foreach(pair IN ITEMS "SDK_DEF|SDK_DEF_X86" "DRIVER_DEF|DRIVER_DEF_X86")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 plain)
    list(GET pair 1 decorated)
    if(DEFINED ${decorated})
        undecorated_def_lines(${${plain}} plain_lines)
        undecorated_def_lines(${${decorated}} decorated_lines)
        if(NOT plain_lines STREQUAL decorated_lines)
            fail("${${decorated}} does not list what ${${plain}} lists\n    plain:     ${plain_lines}\n    decorated: ${decorated_lines}")
        endif()
        # The __stdcall functions (the SDK's, the driver's operations) carry
        # their bytes; the simulated device's control functions are plain C.
        file(STRINGS ${${decorated}} undecorated REGEX "^[ \t]+(sd|drv)[A-Za-z0-9_]*([ \t]|$)")
        if(undecorated)
            fail("${${decorated}}: names without their argument bytes: ${undecorated}")
        endif()
    endif()
endforeach()

# ---- SDKVarnokDLL.dll ----
read_pe_tables(${SDK} sdk)

set(names "")
foreach(entry IN LISTS sdk_export_names)
    string(REGEX REPLACE "^[0-9]+\\|" "" name "${entry}")
    list(APPEND names "${name}")
endforeach()
list(SORT names)
header_exports(expected MACRO SDK_API HEADERS ${SDK_HEADER})
if(NOT names STREQUAL expected)
    fail("SDK export names differ\n    expected: ${expected}\n    actual:   ${names}")
endif()
list(LENGTH names name_count)
list(LENGTH sdk_export_ordinals export_count)
if(NOT export_count EQUAL name_count)
    fail("SDK exports ${export_count} entries for ${name_count} names")
endif()

set(driver_imports "")
foreach(entry IN LISTS sdk_imports_by_ordinal)
    if(entry MATCHES "^DSOVarnokUSB\\.dll\\|([0-9]+)$")
        list(APPEND driver_imports ${CMAKE_MATCH_1})
    endif()
endforeach()
list(SORT driver_imports COMPARE NATURAL)
if(NOT driver_imports STREQUAL driver_ordinals)
    fail("SDK imports from DSOVarnokUSB.dll by ordinal differ\n    expected: ${driver_ordinals}\n    actual:   ${driver_imports}")
endif()
foreach(entry IN LISTS sdk_imports_by_name)
    if(entry MATCHES "^DSOVarnokUSB\\.dll\\|")
        fail("SDK imports by name from the driver: ${entry}")
    endif()
endforeach()
set(sdk_dlls "")
foreach(entry IN LISTS sdk_imports_by_name sdk_imports_by_ordinal)
    string(REGEX REPLACE "\\|.*" "" dll "${entry}")
    list(APPEND sdk_dlls "${dll}")
endforeach()
list(REMOVE_DUPLICATES sdk_dlls)
foreach(dll IN LISTS sdk_dlls)
    string(TOLOWER "${dll}" lower)
    if(lower MATCHES "^(libgcc|libstdc|libwinpthread)")
        fail("SDK needs the MinGW runtime DLL ${dll}")
    elseif(lower MATCHES "varnok" AND NOT dll STREQUAL "DSOVarnokUSB.dll")
        fail("SDK imports from ${dll}")
    endif()
endforeach()

# Nothing beyond what every Windows has: the system DLLs and msvcrt.
function(check_system_dlls file by_name by_ordinal allowed_extra)
    set(dlls "")
    foreach(entry IN LISTS by_name by_ordinal)
        string(REGEX REPLACE "\\|.*" "" dll "${entry}")
        list(APPEND dlls "${dll}")
    endforeach()
    list(REMOVE_DUPLICATES dlls)
    foreach(dll IN LISTS dlls)
        string(TOLOWER "${dll}" lower)
        if(NOT lower MATCHES "^(kernel32|gdi32|user32|advapi32|msvcrt|ntdll)\\.dll$"
           AND NOT dll STREQUAL "${allowed_extra}")
            fail("${file} imports from ${dll}, which Windows does not ship")
        endif()
    endforeach()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()
check_system_dlls(SDKVarnokDLL.dll "${sdk_imports_by_name}" "${sdk_imports_by_ordinal}" DSOVarnokUSB.dll)

# Drawing goes to the application's HDC through GDI itself, and the waits are
# the system's Sleep.
foreach(entry GDI32.dll|CreatePen GDI32.dll|SelectObject GDI32.dll|MoveToEx GDI32.dll|LineTo
              GDI32.dll|DeleteObject KERNEL32.dll|Sleep)
    if(NOT entry IN_LIST sdk_imports_by_name)
        fail("SDK does not import ${entry}")
    endif()
endforeach()

# ---- DSOVarnokUSB.dll ----
read_pe_tables(${DRIVER} drv)
check_system_dlls(DSOVarnokUSB.dll "${drv_imports_by_name}" "${drv_imports_by_ordinal}" "")
foreach(ordinal IN LISTS driver_ordinals)
    if(NOT ordinal IN_LIST drv_export_ordinals)
        fail("driver does not export ordinal ${ordinal}")
    endif()
endforeach()
foreach(entry IN LISTS drv_export_names)
    string(REGEX MATCH "^([0-9]+)\\|(.*)$" _ "${entry}")
    math(EXPR ordinal "${CMAKE_MATCH_1} + ${drv_ordinal_base}")
    set(name "${CMAKE_MATCH_2}")
    if(ordinal IN_LIST driver_ordinals OR name MATCHES "^drv")
        fail("driver exports ordinal ${ordinal} by the name ${name}")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "PE tables:${failures}")
endif()
list(LENGTH driver_imports import_count)
message(STATUS "SDK: ${name_count} named exports, ${import_count} driver imports by ordinal; "
               "driver: ${import_count} ordinals without names")
