# Builds for DOS in real mode with Debian's g++: 32-bit code for a 386 or
# later in 16-bit segments (-m16), no floating-point instruction
# (-msoft-float: src/dos/runtime.cpp gives the helpers), no C library, linked
# by src/dos/dos.ld into an MZ executable:
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-real-mode.cmake
# scripts/build-dos.sh does this.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(LAST10CA_DOS ON)
find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED)
find_program(CMAKE_ASM_COMPILER NAMES gcc REQUIRED)
# Nothing can be linked without the runtime: the compiler checks build
# libraries only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(dos_include ${CMAKE_CURRENT_LIST_DIR}/../src/dos/include)
# -fno-pie: no GOT; -fcf-protection=none: no endbr32, which a 386 or 486
# cannot run; -mregparm=3 and a 4-byte stack alignment: smaller calls.
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie -msoft-float \
-mregparm=3 -mpreferred-stack-boundary=2 -fcf-protection=none -fno-stack-protector \
-fno-asynchronous-unwind-tables -fno-threadsafe-statics -ffunction-sections -fdata-sections \
-isystem ${dos_include}")
set(CMAKE_ASM_FLAGS_INIT "-m16")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -Wl,--gc-sections")
# The Release build, from which the archive is made, is built for size (in
# place of CMake's -O3 for Release).
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "The DOS build's Release flags")
