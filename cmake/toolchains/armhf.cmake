# 32-bit ARM, hard-float ABI (Debian's armhf: ARMv7-A with VFPv3-D16 and
# Thumb-2), with Debian's g++-arm-linux-gnueabihf; tests run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(QUORVEL_CROSS_TRIPLET arm-linux-gnueabihf)
set(QUORVEL_CROSS_QEMU qemu-arm)
set(QUORVEL_DEBIAN_ARCHITECTURE armhf)
# g++ notes that GCC 7.1 changed how some C++ iterators are passed on ARM;
# that concerns C++ code built by older compilers, never the library's C
# boundary, so the note is left out.
string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-psabi")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
