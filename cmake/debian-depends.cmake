# Read by cpack (through the build's debian/project-config.cmake, which sets
# QUORVEL_LIBRARY): the library package depends on the C library from the
# version that brought the newest GLIBC_ symbol version the library needs.
# readelf reads the library of any target, so that packages for a board get
# the same dependency as those for the host.
find_program(QUORVEL_READELF readelf REQUIRED)
execute_process(COMMAND ${QUORVEL_READELF} --version-info ${QUORVEL_LIBRARY}
  OUTPUT_VARIABLE quorvel_versions COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" quorvel_versions "${quorvel_versions}")
set(quorvel_newest 0)
foreach(version IN LISTS quorvel_versions)
  string(REPLACE "GLIBC_" "" version ${version})
  if(version VERSION_GREATER quorvel_newest)
    set(quorvel_newest ${version})
  endif()
endforeach()
if(quorvel_newest VERSION_GREATER 0)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6 (>= ${quorvel_newest})")
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6")
endif()
