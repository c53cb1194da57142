# Cross-builds last10ca for 64-bit ARM Linux (Raspberry Pi OS 64-bit,
# Debian's arm64) with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# Tests run under qemu-aarch64 (Debian's qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(arm_triple aarch64-linux-gnu)
set(arm_qemu qemu-aarch64)
set(LAST10CA_DEB_ARCHITECTURE arm64)
# Static and position-independent: loaded at a random address (ASLR).
set(arm_static_link -static-pie)
# lintian takes the static PIE for a shared library without its prerequisites.
set(LAST10CA_LINTIAN_OVERRIDES static-pie)
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux.cmake)
