# The reference pages: a section-3 page for every export and the overview
# quorvel(7), made from the public header by docs/reference/pages.py (with
# the list of operations and the examples of docs/reference/examples.c),
# compressed, and installed with the dev component.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(WARNING "Python 3 not found: the reference pages are not made")
  return()
endif()

set(quorvel_reference ${PROJECT_SOURCE_DIR}/docs/reference)
set(QUORVEL_PAGES ${quorvel_generated}/reference)
set(quorvel_page_sources ${PROJECT_SOURCE_DIR}/include/quorvel.h
  ${PROJECT_SOURCE_DIR}/src/ops/operations.def ${quorvel_reference}/examples.c
  ${quorvel_reference}/quorvel.7.in)
# The pages are dated as their version is in CHANGELOG.md.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md quorvel_release_line
  REGEX "^## ${PROJECT_VERSION} - [0-9]+-[0-9]+-[0-9]+$")
string(REGEX REPLACE "^## [^ ]+ - " "" quorvel_release_day "${quorvel_release_line}")
if(NOT quorvel_release_day)
  message(FATAL_ERROR "CHANGELOG.md has no line \"## ${PROJECT_VERSION} - <date>\"")
endif()
add_custom_command(OUTPUT ${QUORVEL_PAGES}/stamp
  COMMAND Python3::Interpreter ${quorvel_reference}/pages.py pages ${quorvel_page_sources}
          ${quorvel_release_day} ${QUORVEL_PAGES}
  COMMAND ${CMAKE_COMMAND} -E touch ${QUORVEL_PAGES}/stamp
  DEPENDS ${quorvel_reference}/pages.py ${quorvel_page_sources}
  COMMENT "Making the reference pages")
add_custom_target(quorvel_reference_pages ALL DEPENDS ${QUORVEL_PAGES}/stamp)
install(DIRECTORY ${QUORVEL_PAGES}/man3 ${QUORVEL_PAGES}/man7 DESTINATION ${CMAKE_INSTALL_MANDIR}
  COMPONENT dev)

if(NOT QUORVEL_BUILD_TESTS OR NOT DEFINED QUORVEL_EXPORTS)
  return()
endif()

# Every export has its page, no page names anything else, and each page's
# synopsis is the header's declaration (compared as text and compiled
# beside the header).
# (The interpreter by its path: a cross build's emulator is for its own
# programs.)
add_test(NAME docs.pages
  COMMAND ${Python3_EXECUTABLE} ${quorvel_reference}/pages.py check ${QUORVEL_PAGES}
          ${PROJECT_SOURCE_DIR}/include/quorvel.h ${QUORVEL_EXPORTS} ${CMAKE_C_COMPILER})

# The examples, run through the production library against the simulator,
# print what their pages say they print (on the host: a cross build's
# programs would need the emulator).
if(NOT CMAKE_CROSSCOMPILING)
  set(quorvel_examples_main ${quorvel_generated}/reference_examples.c)
  add_custom_command(OUTPUT ${quorvel_examples_main}
    COMMAND Python3::Interpreter ${quorvel_reference}/pages.py examples-main
            ${quorvel_reference}/examples.c ${quorvel_examples_main}
    DEPENDS ${quorvel_reference}/pages.py ${quorvel_reference}/examples.c)
  add_executable(reference_examples ${quorvel_examples_main})
  target_link_libraries(reference_examples PRIVATE quorvel)
  add_test(NAME docs.examples
    COMMAND ${Python3_EXECUTABLE} ${quorvel_reference}/pages.py run-examples
            ${quorvel_reference}/examples.c $<TARGET_FILE:reference_examples>
            $<TARGET_FILE:modemsim_cli>)
  set_tests_properties(docs.examples PROPERTIES TIMEOUT 600)
endif()

# mandoc's checks, as lintian runs them on the installed pages.
find_program(QUORVEL_MANDOC mandoc)
if(QUORVEL_MANDOC)
  add_test(NAME docs.mandoc
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${QUORVEL_MANDOC} -DPAGES=${QUORVEL_PAGES}
            -P ${quorvel_reference}/mandoc_lint.cmake)
endif()
