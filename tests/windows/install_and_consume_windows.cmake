# The Windows form of tests/install: installs the cross-built tree into a
# scratch prefix, builds an outside C application against it with the same
# toolchain (through find_package, then by hand from the pkg-config flags),
# puts the two DLLs beside each program as an application ships them, and runs
# it under EMULATOR.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

function(run_beside_dlls program)
    get_filename_component(dir ${program} DIRECTORY)
    file(GLOB dlls ${prefix}/bin/*.dll)
    file(COPY ${dlls} DESTINATION ${dir})
    run(${EMULATOR} ${program})
    if(NOT last_output MATCHES "consumer: search [0-9]+, bufferSize 10")
        message(FATAL_ERROR "unexpected output of ${program}: ${last_output}")
    endif()
    set(last_output "${last_output}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file bin/SDKVarnokDLL.dll bin/DSOVarnokUSB.dll lib/libSDKVarnokDLL.dll.a
             include/SDKVarnokDLL/sdk_api.h include/SDKVarnokDLL/sdk_records.h)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

# find_package, with the package's own folder named as a cross build names it.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
    -DSDK_MINGW_ARCH=${MINGW_ARCH}
    -DSDKVarnokDLL_DIR=${prefix}/lib/cmake/SDKVarnokDLL)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run_beside_dlls(${WORK_DIR}/consumer/consumer.exe)

# pkg-config: the flags link the import library of SDKVarnokDLL.dll.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
run(${PKG_CONFIG} --cflags --libs SDKVarnokDLL)
string(STRIP "${last_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
file(MAKE_DIRECTORY ${WORK_DIR}/pc)
run(${C_COMPILER} ${CONSUMER_DIR}/main.c ${flags} -o ${WORK_DIR}/pc/pc_consumer.exe)
run_beside_dlls(${WORK_DIR}/pc/pc_consumer.exe)
message(STATUS "installed tree consumed: ${last_output}")
