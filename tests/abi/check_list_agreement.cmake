# The agreement of the public header with the list of operations is checked
# for real: list_agreement.cpp compiles against an unaltered copy of the
# header, and fails with its own assertion against each copy in which one
# member or export was altered.
#   cmake -DCXX=<compiler> -DSOURCE=<list_agreement.cpp> -DHEADER=<quorvel.h>
#         -DSRC=<src dir> -DWORK=<scratch dir> -P check_list_agreement.cmake
file(READ ${HEADER} original)

# Compiles SOURCE against the header text in `scratch`; sets `failed` and
# `output` in the caller.
function(compile_against name)
  set(dir ${WORK}/${name})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/quorvel.h "${scratch}")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${dir} -I${SRC} ${SOURCE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    set(failed FALSE PARENT_SCOPE)
  else()
    set(failed TRUE PARENT_SCOPE)
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# Replaces `from` by `to` in `scratch`, which must hold it.
macro(alter from to)
  string(FIND "${scratch}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the header no longer holds \"${from}\": update this check")
  endif()
  string(REPLACE "${from}" "${to}" scratch "${scratch}")
endmacro()

set(scratch "${original}")
compile_against(unaltered)
if(failed)
  message(FATAL_ERROR "the check fails on the header itself:\n${output}")
endif()

# name | what is altered
set(cases member_type export_type count_type member_order)
foreach(name IN LISTS cases)
  set(scratch "${original}")
  if(name STREQUAL member_type)
    alter("int (*getMNC_MCC)(int *mnc, int *mcc);" "int (*getMNC_MCC)(int *mnc, long *mcc);")
  elseif(name STREQUAL export_type)
    alter("quorvel_getIMEI_wRetry(char *IMEI," "quorvel_getIMEI_wRetry(unsigned char *IMEI,")
  elseif(name STREQUAL count_type)
    alter("quorvel_getOperator_wRetry(char *operator_, signed char count)"
          "quorvel_getOperator_wRetry(char *operator_, int count)")
  elseif(name STREQUAL member_order)
    # Two members of the same type swapped: only their slots tell them apart.
    alter("(*getIMEI)(char *IMEI)" "@first@")
    alter("(*getSerialNumber)(char *SN)" "(*getIMEI)(char *IMEI)")
    alter("@first@" "(*getSerialNumber)(char *SN)")
  endif()
  compile_against(${name})
  if(NOT failed)
    message(FATAL_ERROR "${name}: the altered header passed the check")
  endif()
  if(NOT output MATCHES "static.assert")
    message(FATAL_ERROR "${name}: the altered header failed, but not by the check:\n${output}")
  endif()
  message(STATUS "${name}: refused")
endforeach()
