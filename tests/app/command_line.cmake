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
  "2|shot ${SOURCE_DIR}/tests/scenarios/demo.haul x.png --size 12x9|--size needs|no renderer"
  "2|shot ${SOURCE_DIR}/tests/scenarios/demo.haul x.png --size wide|--size needs|no renderer"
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

# What is not ours is never written over or removed, as root too: the command's own input, a
# read-only file, a device (made here when root can), a folder given where a file is read.
set(work ${WORK_DIR}/command-line-files)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${SOURCE_DIR}/tests/scenarios/demo.haul DESTINATION ${work})
file(WRITE ${work}/kept.png "keep me")
file(WRITE ${work}/rules.txt "min-gap 30\n")
file(MAKE_DIRECTORY ${work}/empty)
file(CHMOD ${work}/kept.png PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
set(file_cases
  "2|report ads ${work}/demo.haul --png ${work}/demo.haul|own inputs"
  "2|report ads ${work}/demo.haul --rules ${work}/rules.txt --png ${work}/rules.txt|own inputs"
  "2|shot ${work}/demo.haul ${work}/demo.haul|own inputs"
  "2|shot ${work}/demo.haul ${work}/kept.png|read-only"
  "2|play --replay ${work}/demo.haul --record ${work}/demo.haul|own inputs"
  "2|run ${work}|is a folder"
  "2|report ads ${work}/demo.haul --rules ${work}|is a folder"
  "2|report ads ${work}/empty|no .haul files in"
  "2|run ${work}/demo.haul --ad-rules|--ad-rules needs a rules file"
  "2|run ${work}/demo.haul --ad-rules ${work}/kept.png|kept.png:1: no rule keep"
  "2|demo --ad-rules ${work}/no-such-rules.txt|cannot open"
  "2|run --fast ${work}/demo.haul|unknown option `--fast`"
  "2|play --bogus|unknown option `--bogus`"
  "2|play --frames|--frames needs a value"
  "2|play --frames 0|--frames wants a count"
  "2|run ${work}/demo.haul --data-dir|--data-dir needs a folder"
  "2|report ads ${work}/demo.haul --png|--png needs a file")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  # Like the always-full device: writing to it fails, and it must still be there afterwards.
  execute_process(COMMAND mknod ${work}/full c 1 7 RESULT_VARIABLE made)
  if(made EQUAL 0)
    list(APPEND file_cases "2|report ads ${work}/demo.haul --png ${work}/full|not a regular file"
                           "2|shot ${work}/demo.haul ${work}/full|not a regular file")
  endif()
endif()
foreach(c ${file_cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 want_status)
  list(GET parts 1 line)
  list(GET parts 2 message)
  separate_arguments(argv UNIX_COMMAND "${line}")
  execute_process(COMMAND ${HAUL} ${argv} OUTPUT_VARIABLE std_out ERROR_VARIABLE std_err
                  RESULT_VARIABLE rc TIMEOUT 30)
  string(FIND "${std_err}" "${message}" at)
  if(NOT rc STREQUAL want_status OR at EQUAL -1)
    message(FATAL_ERROR "haul ${line}: exit ${rc}, wanted ${want_status} and `${message}`:\n${std_out}${std_err}")
  endif()
endforeach()
file(READ ${work}/demo.haul demo_after)
file(READ ${SOURCE_DIR}/tests/scenarios/demo.haul demo_before)
file(READ ${work}/kept.png kept_after)
if(NOT demo_after STREQUAL demo_before OR NOT kept_after STREQUAL "keep me")
  message(FATAL_ERROR "an input or a read-only file was written over")
endif()
if(made EQUAL 0 AND NOT IS_SYMLINK ${work}/full)
  execute_process(COMMAND stat -c %F ${work}/full OUTPUT_VARIABLE kind)
  if(NOT kind MATCHES "character special")
    message(FATAL_ERROR "the device node was removed or replaced: ${kind}")
  endif()
endif()

# Output that cannot be written is a failure with a word on standard error, not a quiet 0.
if(made EQUAL 0)
  execute_process(COMMAND ${HAUL} run ${work}/demo.haul OUTPUT_FILE ${work}/full
                  ERROR_VARIABLE std_err RESULT_VARIABLE rc TIMEOUT 60)
  if(rc EQUAL 0 OR NOT std_err MATCHES "could not all be written")
    message(FATAL_ERROR "haul run onto a full device: exit ${rc}\n${std_err}")
  endif()
endif()
execute_process(COMMAND ${HAUL} --version OUTPUT_VARIABLE std_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT std_out MATCHES "^haul [0-9]")
  message(FATAL_ERROR "haul --version: exit ${rc}: ${std_out}")
endif()
file(REMOVE_RECURSE ${work})
