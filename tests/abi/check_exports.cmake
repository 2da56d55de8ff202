# Compares the dynamic symbol table of the built library with the list of
# its exports, checks its soname, and checks that the test-only entry points
# are not in it at all.
#   cmake -DLIBRARY=<path> -DEXPECTED=<exports.txt> -P check_exports.cmake
execute_process(COMMAND nm -D --defined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${table}")
set(exported "")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  # AddressSanitizer adds an indicator symbol beside every global.
  if(NOT name MATCHES "^__odr_asan")
    list(APPEND exported "${name}")
  endif()
endforeach()
list(SORT exported)

file(STRINGS ${EXPECTED} expected)
list(SORT expected)

if(NOT exported STREQUAL expected)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${exported})
  message(FATAL_ERROR "exports differ\n  not in the list: ${extra}\n  missing: ${missing}")
endif()

execute_process(COMMAND readelf -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[quorvel\\.so\\.0\\]")
  message(FATAL_ERROR "soname is not quorvel.so.0:\n${dynamic}")
endif()

execute_process(COMMAND nm ${LIBRARY} OUTPUT_VARIABLE all_symbols)
if(all_symbols MATCHES "quorvel_test")
  message(FATAL_ERROR "the production library contains the test seam")
endif()
list(LENGTH exported count)
message(STATUS "${count} exports, as listed")
