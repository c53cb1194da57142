# Cross-builds last10ca.exe for 32-bit Windows (XP SP3 and later, where a DOS
# board runs under NTVDM) with Debian's MinGW-w64:
#   cmake -S . -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# Float arithmetic goes to SSE registers, as on x86-64: the x87 unit would
# keep excess precision in between, and the single-precision totals would
# round otherwise. SSE2 asks for a Pentium 4, Athlon 64 or later.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_triple i686-w64-mingw32)
set(mingw_windows_version 0x0501)
set(mingw_subsystem_major 5)
set(mingw_subsystem_minor 1)
set(mingw_cxx_flags "-msse2 -mfpmath=sse")
set(LAST10CA_ARCHIVE win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
