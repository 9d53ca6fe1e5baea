# Compares the dynamic symbols that LIBRARY defines with the list in EXPECTED.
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

# PREFIX: the names the list holds (sd... by default).
if(NOT DEFINED PREFIX)
    set(PREFIX sd)
endif()
file(STRINGS ${EXPECTED} expected REGEX "^${PREFIX}")
# EXPECTED_MORE: a second list, of names some platforms leave out.
if(DEFINED EXPECTED_MORE)
    file(STRINGS ${EXPECTED_MORE} more REGEX "^${PREFIX}")
    list(APPEND expected ${more})
endif()
list(SORT expected)

if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "exported symbols differ\n  expected: ${expected}\n  actual:   ${actual}")
endif()
list(LENGTH actual count)
message(STATUS "${count} exports, as expected")
