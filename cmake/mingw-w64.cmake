# What the MinGW-w64 toolchain files share; each sets mingw_triple,
# CMAKE_SYSTEM_PROCESSOR, mingw_windows_version (the oldest Windows the .exe
# is for, as _WIN32_WINNT gives it: 0x0501 XP, 0x0502 XP x64 and Server
# 2003) and mingw_subsystem_version (the same as the PE header's
# major.minor) first.
# The POSIX threading variant of the compilers is taken where installed
# (std::thread and std::mutex work with it; the test programs use them).
# Everything is linked statically, so the .exe needs no MinGW DLL beside it.
# Test programs run through Wine, which ctest and gtest_discover_tests pick up
# from CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${mingw_triple}-gcc-posix ${mingw_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_triple}-g++-posix ${mingw_triple}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The headers then declare no function of a later Windows, and the PE
# header names the oldest version that may load the .exe.
set(CMAKE_CXX_FLAGS_INIT
    "-D_WIN32_WINNT=${mingw_windows_version} -DWINVER=${mingw_windows_version} ${mingw_cxx_flags}")
set(CMAKE_C_FLAGS_INIT "${CMAKE_CXX_FLAGS_INIT}")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--major-os-version,${mingw_subsystem_major},--minor-os-version,${mingw_subsystem_minor},--major-subsystem-version,${mingw_subsystem_major},--minor-subsystem-version,${mingw_subsystem_minor}")

find_program(LAST10CA_WINE NAMES wine wine64)
if(LAST10CA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LAST10CA_WINE})
endif()
