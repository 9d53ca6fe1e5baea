# Installs the built tree into a scratch prefix, then builds a C program
# against one installed library and runs it: through find_package's imported
# target (when TARGET is given) and from the flags of its pkg-config file.
#   -DBUILD_DIR= -DWORK_DIR= -DSOURCE=<main.c> -DPC=<pkg-config name>
#   [-DTARGET=<imported target>] [-DARGS=<program arguments, space-separated>]
#   -DEXPECT=<regular expression the program's output must match>
# Each program runs in a folder of its own, where relative paths in ARGS lead.
separate_arguments(ARGS UNIX_COMMAND "${ARGS}")
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
file(MAKE_DIRECTORY ${WORK_DIR})
set(run_dir ${WORK_DIR})

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
        WORKING_DIRECTORY ${run_dir})
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_output how)
    if(NOT last_output MATCHES "${EXPECT}")
        message(FATAL_ERROR "unexpected output (${how}): ${last_output}")
    endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

if(TARGET)
    file(MAKE_DIRECTORY ${WORK_DIR}/consumer_src)
    configure_file(${SOURCE} ${WORK_DIR}/consumer_src/main.c COPYONLY)
    file(WRITE ${WORK_DIR}/consumer_src/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES C)
find_package(SDKVarnokDLL 1 REQUIRED)
add_executable(consumer main.c)
target_link_libraries(consumer PRIVATE ${TARGET})
")
    run(${CMAKE_COMMAND} -S ${WORK_DIR}/consumer_src -B ${WORK_DIR}/consumer
        -DCMAKE_PREFIX_PATH=${prefix})
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
    set(run_dir ${WORK_DIR}/consumer)
    run(${WORK_DIR}/consumer/consumer ${ARGS})
    set(run_dir ${WORK_DIR})
    expect_output("find_package")
endif()

find_program(PKG_CONFIG pkg-config REQUIRED)
find_program(CC_COMPILER NAMES cc gcc REQUIRED)
file(GLOB_RECURSE pc_files ${prefix}/*/${PC}.pc)
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir ${pc_file} DIRECTORY)
get_filename_component(libdir ${pc_dir} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${PKG_CONFIG} --cflags --libs ${PC})
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CC_COMPILER} -std=c11 -Wall -Werror ${SOURCE} ${flags} -Wl,-rpath,${libdir}
    -o ${WORK_DIR}/pc_consumer)
file(MAKE_DIRECTORY ${WORK_DIR}/pc_run)
set(run_dir ${WORK_DIR}/pc_run)
run(${WORK_DIR}/pc_consumer ${ARGS})
expect_output("pkg-config")
message(STATUS "installed ${PC} consumed: ${last_output}")
