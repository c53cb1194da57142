# Cross-builds last10ca.exe for 64-bit Windows (XP x64 and later) with
# Debian's MinGW-w64:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triple x86_64-w64-mingw32)
set(mingw_windows_version 0x0502)
set(mingw_subsystem_major 5)
set(mingw_subsystem_minor 2)
set(mingw_cxx_flags "")
set(LAST10CA_ARCHIVE win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
