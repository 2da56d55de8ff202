# Shared part of the toolchain files for Debian's cross compilers: the
# including file sets QUORVEL_CROSS_TRIPLET (the GNU triplet, as in
# g++-<triplet>), QUORVEL_CROSS_QEMU (the qemu-user program for the processor)
# and CMAKE_SYSTEM_PROCESSOR.
#
# Debian's cross packages keep the target's C and C++ runtime under
# /usr/<triplet>, which is both the sysroot to search and the prefix where
# qemu-user finds the dynamic loader. Test programs run under qemu-user, so
# ctest and the discovery of the GoogleTest cases work as on the host.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUORVEL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUORVEL_CROSS_TRIPLET}-g++)

# Headers, libraries and packages come from the target's runtime only, never
# from the host's; a package built for the target elsewhere (GoogleTest) is
# named by its <Package>_DIR.
set(quorvel_cross_root /usr/${QUORVEL_CROSS_TRIPLET})
list(APPEND CMAKE_FIND_ROOT_PATH ${quorvel_cross_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(quorvel_qemu ${QUORVEL_CROSS_QEMU})
if(quorvel_qemu)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${quorvel_qemu} -L ${quorvel_cross_root})
endif()
