# The program's command line: each case runs `haul` with some arguments and checks the exit
# status and where the usage went. Cases are "status|stream|args" with args split on spaces.
cmake_minimum_required(VERSION 3.25)
set(cases
  "0|out|--help"
  "0|out|help"
  "0|out|-h"
  "0|out|run --help"
  "2|err|"
  "2|err|frobnicate"
  "2|err|run"
  "2|err|run a.haul b.haul"
  "2|err|demo extra")
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 want_status)
  list(GET parts 1 want_stream)
  list(LENGTH parts n)
  set(argv "")
  if(n GREATER 2)
    list(GET parts 2 line)
    separate_arguments(argv UNIX_COMMAND "${line}")
  endif()
  execute_process(COMMAND ${HAUL} ${argv} OUTPUT_VARIABLE std_out ERROR_VARIABLE std_err
                  RESULT_VARIABLE rc TIMEOUT 30)
  if(NOT rc STREQUAL want_status)
    message(FATAL_ERROR "haul ${argv}: exit ${rc}, wanted ${want_status}\n${std_out}${std_err}")
  endif()
  if(want_stream STREQUAL "out")
    set(text "${std_out}")
    set(other "${std_err}")
  else()
    set(text "${std_err}")
    set(other "${std_out}")
  endif()
  # The usage names every command on a line of its own.
  foreach(command play run demo shot report help)
    if(NOT text MATCHES "\n  haul ${command}[ \n]")
      message(FATAL_ERROR "haul ${argv}: no usage line for `${command}` on std${want_stream}:\n${text}")
    endif()
  endforeach()
  if(other MATCHES "usage:")
    message(FATAL_ERROR "haul ${argv}: usage on the wrong stream:\n${other}")
  endif()
endforeach()

# Output paths are checked before anything runs: "status|args|what standard error says".
set(path_cases
  "2|shot ${SOURCE_DIR}/tests/scenarios/demo.haul /no-such-folder/x.png|cannot write|no renderer"
  "2|report ads ${SOURCE_DIR}/tests/scenarios/demo.haul --png /no-such-folder/x.png|cannot write|cannot draw"
  "2|play --record /no-such-folder/x.haul|cannot record|no window")
foreach(c ${path_cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 want_status)
  list(GET parts 1 line)
  list(SUBLIST parts 2 -1 messages)
  string(REPLACE ";" "|" messages "${messages}")
  separate_arguments(argv UNIX_COMMAND "${line}")
  execute_process(COMMAND ${HAUL} ${argv} OUTPUT_VARIABLE std_out ERROR_VARIABLE std_err
                  RESULT_VARIABLE rc TIMEOUT 30)
  if(NOT rc STREQUAL want_status OR NOT std_err MATCHES "${messages}" OR NOT std_out STREQUAL "")
    message(FATAL_ERROR "haul ${line}: exit ${rc}, wanted ${want_status} and `${messages}`:\n${std_out}${std_err}")
  endif()
endforeach()
