# The library's exports, one a line, written at configure time for the
# export checks: quorvel_<member>_wRetry for every line of the list of
# operations but a reserved slot, and the other exports, listed by hand.
#   quorvel_write_export_list(<operations.def> <other exports> <output>)
function(quorvel_write_export_list operations others output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${operations} ${others})
  file(STRINGS ${others} names REGEX "^[^#]")
  file(STRINGS ${operations} lines REGEX "^QUORVEL_(OP|EMPTY)[0-9]\\([0-9]+, ")
  if(NOT lines)
    message(FATAL_ERROR "no operations found in ${operations}")
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^QUORVEL_[A-Z]+[0-9]\\([0-9]+, ([A-Za-z0-9_]+),.*" "\\1" member
           "${line}")
    list(APPEND names "quorvel_${member}_wRetry")
  endforeach()
  list(SORT names)
  list(JOIN names "\n" text)
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}\n" @ONLY)
endfunction()
