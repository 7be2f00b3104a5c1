# Decides how the i386 tree's programs are started: natively, or under qemu-i386 when the
# kernel cannot execute 32-bit programs. Sets CMAKE_CROSSCOMPILING_EMULATOR (picked up by
# every executable target, so test discovery and add_test(COMMAND <target>) use it),
# QX_EMULATED, and QX_EMULATOR_TEXT for scripts that start simds themselves.
set(QX_EMULATOR_TEXT "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
    # Chosen by whoever configured the tree; trust it.
    set(QX_EMULATED ON)
else()
    set(probe_dir ${CMAKE_BINARY_DIR}/i386-probe)
    try_compile(qx_probe_built ${probe_dir} SOURCES ${CMAKE_CURRENT_LIST_DIR}/i386_probe.c
        COPY_FILE ${probe_dir}/probe)
    if(NOT qx_probe_built)
        message(FATAL_ERROR "qorvex: cannot build a 32-bit program; is gcc-multilib installed?")
    endif()
    execute_process(COMMAND ${probe_dir}/probe RESULT_VARIABLE native_rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT native_rc STREQUAL "0")
        find_program(QX_QEMU_I386 qemu-i386)
        if(NOT QX_QEMU_I386)
            message(FATAL_ERROR "qorvex: this machine cannot run i386 programs (${native_rc}) "
                "and qemu-i386 is missing; scripts/install-deps.sh installs it (qemu-user)")
        endif()
        execute_process(COMMAND ${QX_QEMU_I386} -L / ${probe_dir}/probe RESULT_VARIABLE emu_rc
            OUTPUT_QUIET ERROR_QUIET)
        if(NOT emu_rc STREQUAL "0")
            message(FATAL_ERROR "qorvex: i386 programs run neither natively nor under ${QX_QEMU_I386}")
        endif()
        set(CMAKE_CROSSCOMPILING_EMULATOR ${QX_QEMU_I386} -L /)
        set(QX_EMULATED ON)
    endif()
endif()
if(QX_EMULATED)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " QX_EMULATOR_TEXT)
    message(STATUS "qorvex: i386 programs run under emulation: ${QX_EMULATOR_TEXT}")
else()
    message(STATUS "qorvex: i386 programs run natively")
endif()
# Read by scripts/test.sh after configuring.
set(QX_EMULATED ${QX_EMULATED} CACHE INTERNAL "i386 programs of this tree run under emulation")
