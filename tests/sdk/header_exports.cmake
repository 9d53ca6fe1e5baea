# header_exports(<out> MACRO <name> HEADERS <files>...): the functions that the
# headers declare with the export macro, sorted. With ORDINALS <out2>, also
# "name|ordinal" for each declaration that a /* N */ comment leads (the driver
# interface's ordinal table).
function(header_exports out)
    cmake_parse_arguments(ARG "" "MACRO;ORDINALS" "HEADERS" ${ARGN})
    set(names "")
    set(ordinals "")
    foreach(header IN LISTS ARG_HEADERS)
        file(READ ${header} text)
        string(REPLACE ";" "," text "${text}")
        # Preprocessor lines (the macro's own definitions) are no declarations.
        string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\\1" text "${text}")
        string(REGEX MATCHALL "/\\*[ \t]*[0-9]+[ \t]*\\*/[ \t]*${ARG_MACRO}[ \t\n][^(]*[^A-Za-z0-9_(]([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*\\("
               numbered "${text}")
        foreach(declaration IN LISTS numbered)
            string(REGEX MATCH "^/\\*[ \t]*([0-9]+)" _ "${declaration}")
            set(ordinal ${CMAKE_MATCH_1})
            string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*\\($" _ "${declaration}")
            list(APPEND ordinals "${CMAKE_MATCH_1}|${ordinal}")
        endforeach()
        # Comments may mention the macro; declarations never sit in one.
        string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
        string(REGEX REPLACE "//[^\n]*" "" text "${text}")
        string(REGEX MATCHALL "(^|[^A-Za-z0-9_])${ARG_MACRO}[ \t\n][^;(){}]*[^A-Za-z0-9_(]([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*\\("
               declarations "${text}")
        foreach(declaration IN LISTS declarations)
            string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*\\($" _ "${declaration}")
            list(APPEND names ${CMAKE_MATCH_1})
        endforeach()
    endforeach()
    if(NOT names)
        message(FATAL_ERROR "no ${ARG_MACRO} declarations in ${ARG_HEADERS}")
    endif()
    list(SORT names)
    set(${out} "${names}" PARENT_SCOPE)
    if(ARG_ORDINALS)
        set(${ARG_ORDINALS} "${ordinals}" PARENT_SCOPE)
    endif()
endfunction()

# exports_list_names(<file> <out>): the names of a list of exports (the
# libraries' .exports files: a name a line, '#' comments).
function(exports_list_names file out)
    file(STRINGS ${file} lines REGEX "^[A-Za-z_]")
    set(names "")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" name "${line}")
        list(APPEND names ${name})
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()
