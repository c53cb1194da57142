# Cross-builds last10ca for 32-bit ARM Linux (Raspberry Pi OS 32-bit,
# Debian's armhf) with Debian's g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# Tests run under qemu-arm (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(arm_triple arm-linux-gnueabihf)
set(arm_qemu qemu-arm)
set(LAST10CA_DEB_ARCHITECTURE armhf)
# Static, at a fixed address: Debian's armhf C library has no start file
# for a static position-independent program (rcrt1.o).
set(arm_static_link -static)
# lintian reports every statically linked program.
set(LAST10CA_LINTIAN_OVERRIDES static)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux.cmake)
