# Debian packages of the three install components (cmake/install.cmake),
# made by `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr
# (scripts/package.sh does it, for the host or a board):
#   quorvel0       the library. The 0 is its soname's version, as Debian
#                  names library packages: a library with another soname
#                  is another package, installable beside this one.
#   quorvel-dev    header, pkg-config file and CMake package
#   quorvel-tools  the module simulator and the command-line tools
# The first line of each description is the package's summary. Both others
# depend on the library package of the same version. Files are stripped;
# the library package registers its soname (shlibs) for the packages built
# against it. (ldconfig, which CPack runs after installing, caches only
# lib*.so* names: the dynamic loader finds quorvel.so.0 because
# /usr/lib/<multiarch> is one of the directories it always searches.)
set(QUORVEL_PACKAGE_MAINTAINER "quorvel maintainers <maintainers@quorvel.invalid>"
  CACHE STRING "Maintainer field of the Debian packages")
set(QUORVEL_DEBIAN_ARCHITECTURE "${QUORVEL_DEBIAN_ARCHITECTURE}"
  CACHE STRING "Debian architecture of the packages (empty: the host's, from dpkg)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "the quorvel authors")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(QUORVEL_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUORVEL_DEBIAN_ARCHITECTURE})
endif()

# Dependencies: dpkg-shlibdeps reads them off the binaries for the host. It
# knows only the host's own libraries, so packages for a board name theirs.
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Where a tool that links the library finds it before it is installed.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
endif()
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
# shlibs: a program built against quorvel.so.0 of this version needs at least
# this version of the package.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QUORVEL_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "control of an LTE module over its AT port
quorvel.so.0 lets the programs of an embedded Linux host control an LTE
module over its AT port: identity, SIM and PIN, SMS and USSD, voice calls,
GPS, radio state and control, IMS configuration and a raw AT passthrough.
Its exports are plain C; the processes of the host share the port through
one System V semaphore.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${QUORVEL_DEV_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "control of an LTE module over its AT port - development files
The header quorvel.h, the pkg-config file quorvel.pc and the CMake package
(find_package(quorvel), target quorvel::quorvel) for building programs
against quorvel.so.0.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${QUORVEL_TOOLS_PACKAGE})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "control of an LTE module over its AT port - tools
quorvel, which drives the module from the command line (identity, SIM,
signal and cell, SMS, USSD, calls, GPS, radio and network settings, a scan
of the base stations) with text or JSON output; and modemsim, a simulated
module on a pseudo-terminal for running programs built against quorvel
without hardware.")

# python3-quorvel: the Python package (component python), pure Python over
# the library package of the same version, for every architecture.
list(APPEND CPACK_COMPONENTS_ALL python)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${QUORVEL_PYTHON_PACKAGE})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11)")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "control of an LTE module over its AT port - Python 3 binding
The quorvel package drives the module from Python scripts through
quorvel.so.0: one function per export of the library, typed results and
dataclasses, the library's failures raised as quorvel.ModemError and its
messages kept apart from the script's output.")

include(CPack)
