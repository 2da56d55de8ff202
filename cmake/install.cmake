# What `cmake --install` places, in components that are also the Debian
# packages of debian/ (each package's .install takes its files):
#   runtime  the library libquorvel.so.<version> and its soname link
#            quorvel.so.0 (ldconfig makes the same link, and caches it)
#   dev      the header, the link quorvel.so, quorvel.pc and the CMake package
#            (find_package(quorvel) gives the imported target quorvel::quorvel)
#   tools    the module simulator and the command-line tools, with man pages
# Each component carries the copyright notice and the changelogs in a
# documentation directory named after its package, as Debian packages do.
include(CMakePackageConfigHelpers)

set(QUORVEL_RUNTIME_PACKAGE quorvel${QUORVEL_SOVERSION})
set(QUORVEL_DEV_PACKAGE quorvel-dev)
set(QUORVEL_TOOLS_PACKAGE quorvel-tools)
set(quorvel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/quorvel)
set(quorvel_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc)
set(quorvel_generated ${PROJECT_BINARY_DIR}/install)

# Man pages and the changelog are installed compressed, as gzip -9n makes
# them (no name, no time stamp: the same text gives the same bytes).
find_program(QUORVEL_GZIP gzip REQUIRED)
function(quorvel_gzip source output)
  get_filename_component(directory ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${QUORVEL_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}")
  set_property(GLOBAL APPEND PROPERTY quorvel_compressed ${output})
endfunction()

# ---------------------------------------------------------------- runtime --
install(TARGETS quorvel
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES $<TARGET_FILE_DIR:quorvel>/${QUORVEL_SONAME} DESTINATION ${CMAKE_INSTALL_LIBDIR}
  COMPONENT runtime)
quorvel_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${quorvel_generated}/changelog.gz)

# -------------------------------------------------------------------- dev --
install(FILES $<TARGET_FILE_DIR:quorvel>/quorvel.so DESTINATION ${CMAKE_INSTALL_LIBDIR}
  COMPONENT dev)
configure_package_config_file(cmake/quorvelConfig.cmake.in
  ${quorvel_generated}/quorvelConfig.cmake INSTALL_DESTINATION ${quorvel_cmake_dir}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${quorvel_generated}/quorvelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${quorvel_generated}/quorvelConfig.cmake
  ${quorvel_generated}/quorvelConfigVersion.cmake
  DESTINATION ${quorvel_cmake_dir} COMPONENT dev)
# The .pc file finds the prefix from its own place, so that the installed tree
# can be moved (a staging directory, a target root file system). Installed in
# /usr, as by the Debian packages, it names /usr, as system libraries do: then
# pkg-config leaves out the system's own directories, and a cross build's
# PKG_CONFIG_SYSROOT_DIR applies to it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(QUORVEL_PC_PREFIX /usr)
else()
  file(RELATIVE_PATH quorvel_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
    ${CMAKE_INSTALL_PREFIX})
  set(QUORVEL_PC_PREFIX "\${pcfiledir}/${quorvel_pc_to_prefix}")
endif()
configure_file(cmake/quorvel.pc.in ${quorvel_generated}/quorvel.pc @ONLY)
install(FILES ${quorvel_generated}/quorvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)

# ------------------------------------------------------------------ tools --
# A program of the tools package: its target and its man page (a file
# docs/man/<name>.<section>, whose title line names the library's version
# as the header does: "quorvel MAJOR.MINOR.PATCH").
function(quorvel_install_tool target man_page)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  get_filename_component(name ${man_page} NAME)
  string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${name})
  file(STRINGS ${man_page} title REGEX "^\\.TH " LIMIT_COUNT 1)
  if(NOT title MATCHES "\"quorvel ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${man_page} names another version than ${PROJECT_VERSION}: ${title}")
  endif()
  set_property(GLOBAL APPEND PROPERTY quorvel_man_pages ${PROJECT_SOURCE_DIR}/${man_page})
  quorvel_gzip(${PROJECT_SOURCE_DIR}/${man_page} ${quorvel_generated}/man/${name}.gz)
  install(FILES ${quorvel_generated}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT tools)
endfunction()

if(TARGET modemsim_cli)
  quorvel_install_tool(modemsim_cli docs/man/modemsim.1)
endif()
if(TARGET quorvel_cli)  # built when CLI11 and nlohmann-json are there
  quorvel_install_tool(quorvel_cli docs/man/quorvel.1)
  # The JSON Schema of the tool's --json documents, for the scripts that
  # read them, and the systemd service and timer that keep quorvel.prom
  # in node_exporter's textfile directory (lib/systemd/system under the
  # prefix: /usr/lib/systemd/system in the packages).
  install(FILES tools/quorvel/quorvel.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel
    COMPONENT tools)
  set(QUORVEL_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/quorvel)
  configure_file(tools/quorvel/systemd/quorvel-metrics.service.in
    ${quorvel_generated}/systemd/quorvel-metrics.service @ONLY)
  install(FILES ${quorvel_generated}/systemd/quorvel-metrics.service
    tools/quorvel/systemd/quorvel-metrics.timer
    DESTINATION lib/systemd/system COMPONENT tools)
endif()

# Each man page formats without a warning from groff (an unknown macro or
# escape, a bad font or number).
find_program(QUORVEL_GROFF groff)
if(QUORVEL_BUILD_TESTS AND QUORVEL_GROFF)
  get_property(quorvel_man_pages GLOBAL PROPERTY quorvel_man_pages)
  foreach(page ${quorvel_man_pages})
    get_filename_component(name ${page} NAME)
    add_test(NAME man.${name} COMMAND ${QUORVEL_GROFF} -man -ww -z -K utf8 ${page})
    set_tests_properties(man.${name} PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  endforeach()
endif()

include(cmake/reference.cmake)

# ---------------------------------------------------- copyright, changes --
# The copyright file is debian/copyright, in Debian's machine-readable form;
# the Debian packages take their own from it, and this installs it for
# every other install (a board's root file system).
foreach(component runtime dev tools)
  string(TOUPPER ${component} upper)
  install(FILES debian/copyright ${quorvel_generated}/changelog.gz
    DESTINATION ${quorvel_doc_dir}/${QUORVEL_${upper}_PACKAGE} COMPONENT ${component})
endforeach()

get_property(quorvel_compressed GLOBAL PROPERTY quorvel_compressed)
add_custom_target(quorvel_install_files ALL DEPENDS ${quorvel_compressed})

# ----------------------------------------------------------------- python --
# The Python package (bindings/python/quorvel), component python, which is
# the Debian package python3-quorvel: pure Python, in Python's site
# directory, chosen for the prefix given at install time (cmake --install
# --prefix): under /usr (and for a board) Debian's lib/python3/dist-packages,
# which every python3 reads; under another prefix lib/python3.X/dist-packages
# (site-packages where the host's interpreter has no dist-packages), as the
# host's interpreter names it. QUORVEL_PYTHON_DIR fixes another place.
set(QUORVEL_PYTHON_PACKAGE python3-quorvel)
set(QUORVEL_PYTHON_DIR "" CACHE STRING
  "Where the Python package is installed, relative to the prefix (empty: by the prefix)")
if(QUORVEL_PYTHON_DIR)
  set(quorvel_python_other ${QUORVEL_PYTHON_DIR})
  set(quorvel_python_usr ${QUORVEL_PYTHON_DIR})
else()
  set(quorvel_python_other lib/python3/dist-packages)
  set(quorvel_python_usr lib/python3/dist-packages)
  find_program(QUORVEL_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(QUORVEL_PYTHON3 NAMES python3)
  if(NOT CMAKE_CROSSCOMPILING AND QUORVEL_PYTHON3)
    execute_process(COMMAND ${QUORVEL_PYTHON3} -c
      "import sys; v = sys.version_info; d = any(p.endswith('dist-packages') for p in sys.path); print(f'lib/python{v.major}.{v.minor}/{\"dist\" if d else \"site\"}-packages')"
      OUTPUT_VARIABLE quorvel_python_other OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
endif()
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  set(quorvel_python_destination ${quorvel_python_usr})
else()
  set(quorvel_python_destination ${quorvel_python_other})
endif()" COMPONENT python)
install(DIRECTORY bindings/python/quorvel DESTINATION "\${quorvel_python_destination}"
  COMPONENT python FILES_MATCHING PATTERN "*.py" PATTERN __pycache__ EXCLUDE)
install(PROGRAMS bindings/python/examples/modem-report.py
  DESTINATION ${quorvel_doc_dir}/${QUORVEL_PYTHON_PACKAGE}/examples COMPONENT python)
install(FILES ${quorvel_generated}/changelog.gz debian/copyright
  DESTINATION ${quorvel_doc_dir}/${QUORVEL_PYTHON_PACKAGE} COMPONENT python)
