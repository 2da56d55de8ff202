# Debian packages of the three install components (cmake/install.cmake),
# made by `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr
# (scripts/package.sh does it, for the host or a board):
#   quorvel0       the library. The 0 is its soname's version, as Debian
#                  names library packages: a library with another soname
#                  is another package, installable beside this one.
#   quorvel-dev    header, pkg-config file and CMake package
#   quorvel-tools  the module simulator and the command-line tools
# The first line of each description is the package's summary. Both others
# depend on the library package of the same version. Files are stripped.
# The library package declares its soname (shlibs) for the packages built
# against it, and has ldconfig run through dpkg's trigger, without scripts
# of its own; it depends on the C library alone.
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
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(QUORVEL_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUORVEL_DEBIAN_ARCHITECTURE})
endif()

# Dependencies of the tools: dpkg-shlibdeps reads them off the binaries for
# the host. It knows only the host's own libraries, so packages for a board
# name theirs.
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
else()
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
  # Where a tool that links the library finds it before it is installed.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
endif()
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)

# The library package. CPack's own shlibs come with a postinst and a postrm
# that run ldconfig, so the package carries its control files itself:
#   shlibs    a program built against quorvel.so.0 of this version needs at
#             least this version of the package
#   triggers  ldconfig runs once dpkg has unpacked the library
# Its dependency on the C library is the newest GLIBC_ symbol version the
# built library needs (cpack reads it, cmake/debian-depends.cmake).
set(QUORVEL_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(quorvel_control ${PROJECT_BINARY_DIR}/debian/${QUORVEL_RUNTIME_PACKAGE})
file(WRITE ${quorvel_control}/shlibs
  "quorvel ${QUORVEL_SOVERSION} ${QUORVEL_RUNTIME_PACKAGE} (>= ${QUORVEL_DEBIAN_VERSION})\n")
file(WRITE ${quorvel_control}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${quorvel_control}/shlibs
  ${quorvel_control}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/debian/project-config.cmake CONTENT
  "set(QUORVEL_LIBRARY \"$<TARGET_FILE:quorvel>\")
include(\"${PROJECT_SOURCE_DIR}/cmake/debian-depends.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/debian/project-config.cmake)

# Each package's Debian changelog: the packaging of this version, dated as
# the version is in CHANGELOG.md.
file(STRINGS CHANGELOG.md quorvel_release_line REGEX "^## ${PROJECT_VERSION} - ")
string(REGEX REPLACE "^## [^ ]+ - ([0-9-]+).*" "\\1" quorvel_release_day "${quorvel_release_line}")
if(NOT quorvel_release_day MATCHES "^[0-9]+-[0-9]+-[0-9]+$")
  message(FATAL_ERROR "CHANGELOG.md has no line \"## ${PROJECT_VERSION} - <date>\"")
endif()
execute_process(COMMAND date -u -R -d "${quorvel_release_day} 12:00" OUTPUT_VARIABLE
  QUORVEL_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(cmake/changelog.Debian.in ${quorvel_generated}/changelog.Debian @ONLY)
quorvel_gzip(${quorvel_generated}/changelog.Debian ${quorvel_generated}/changelog.Debian.gz)
foreach(component runtime dev tools python)
  string(TOUPPER ${component} upper)
  install(FILES ${quorvel_generated}/changelog.Debian.gz
    DESTINATION ${quorvel_doc_dir}/${QUORVEL_${upper}_PACKAGE} COMPONENT ${component})
endforeach()
add_custom_target(quorvel_debian_files ALL DEPENDS ${quorvel_generated}/changelog.Debian.gz)

# What lintian says of each package and is so on purpose, with the reason.
foreach(component runtime dev tools python)
  string(TOUPPER ${component} upper)
  set(package ${QUORVEL_${upper}_PACKAGE})
  file(WRITE ${PROJECT_BINARY_DIR}/debian/overrides/${package}
    "# The packages are built for the boards that use them, not uploaded to\n"
    "# Debian: there is no bug of an intent to package that the first entry\n"
    "# of the changelog could close.\n"
    "${package}: initial-upload-closes-no-bugs\n")
  install(FILES ${PROJECT_BINARY_DIR}/debian/overrides/${package}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
endforeach()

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
