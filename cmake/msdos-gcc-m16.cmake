# Building the MS-DOS programs with the host's GCC: -m16 code (32-bit
# instructions with size prefixes) runs in real mode on a 386 or later. No C
# library and no libgcc: the runtime in platform/msdos/runtime/ stands in,
# and the linker script there lays out the .EXE. Every function takes its
# first three arguments in registers (-mregparm=3) and keeps no frame pointer:
# 5 KB less of the scheduler's code, which the PC keeps in memory while the
# scanner runs; the runtime's assembly says where it differs.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(msdos_flags "-m16 -march=i386 -ffreestanding -fbuiltin -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-delete-null-pointer-checks -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections -fno-stack-protector -fomit-frame-pointer -mregparm=3")
set(CMAKE_CXX_FLAGS_INIT "${msdos_flags}")
set(CMAKE_C_FLAGS_INIT "${msdos_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16")
