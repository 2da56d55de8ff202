cmake_minimum_required(VERSION 3.20)
# Every export of the library is driven by some command of the quorvel tool,
# except those that are no command of their own: the lifecycle and lock
# (every run initialises the library), the utilities that the library uses
# itself, the two flags, and the one export that is not supported.
#   cmake -DEXPORTS=<exports.txt> -DSOURCES=<tools/quorvel> -P check_tool_exports.cmake
set(not_commands quorVel_init quorVel_end quorvel_install quorvel_uninstall quorvel_sem_lock
  quorvel_sem_unlock strtok_new usleep_until time_usec sort_blind_search_results notUssd
  isBlindSearch quorvel_setSimStatus_wRetry)
file(STRINGS ${EXPORTS} exports)
file(GLOB sources ${SOURCES}/*.cpp)
set(text "")
foreach(source ${sources})
  file(READ ${source} content)
  string(APPEND text "${content}")
endforeach()
set(missing "")
foreach(name ${exports})
  if(name IN_LIST not_commands)
    continue()
  endif()
  string(FIND "${text}" "${name}," at)
  if(at EQUAL -1)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "exports that no command of the quorvel tool calls: ${missing}")
endif()
