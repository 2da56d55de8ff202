# Little-endian 32-bit MIPS (Debian's mipsel: MIPS32r2, o32 ABI, hardware
# floating point), with Debian's g++-mipsel-linux-gnu; tests run under
# qemu-mipsel.
set(CMAKE_SYSTEM_PROCESSOR mipsel)
set(QUORVEL_CROSS_TRIPLET mipsel-linux-gnu)
set(QUORVEL_CROSS_QEMU qemu-mipsel)
set(QUORVEL_DEBIAN_ARCHITECTURE mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
