# What the ARM toolchain files share; each sets arm_triple, arm_qemu,
# arm_static_link and LAST10CA_DEB_ARCHITECTURE first. Debian's cross
# compilers and libraries live under /usr/<triple>. Everything is linked
# statically: the binary runs on any ARM Linux of its kind as it is, and
# under qemu-user without a sysroot (qemu's -L would redirect the program's
# listing of / into the sysroot, and a DOS name could no longer be resolved
# from /).
# Test programs run under qemu, which ctest picks up from
# CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CMAKE_C_COMPILER NAMES ${arm_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${arm_triple}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${arm_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "${arm_static_link}")

find_program(LAST10CA_QEMU NAMES ${arm_qemu})
if(LAST10CA_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LAST10CA_QEMU})
endif()
