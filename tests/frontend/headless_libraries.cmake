# Runs `haul run SCRIPT` with the dynamic loader listing every library it loads, and fails when
# one of them is a window, GL, EGL, display or audio library: the headless commands must start
# without them (they belong to haul-window).
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=libs ${HAUL} run ${SCRIPT}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "haul run failed (${status}):\n${err}")
endif()
if(NOT err MATCHES "calling init")
  message(FATAL_ERROR "the loader listed nothing; LD_DEBUG=libs is not honoured here:\n${err}")
endif()
string(REGEX MATCHALL "calling init: [^\n]*" loaded "${err}")
set(bad "")
foreach(line ${loaded})
  if(line MATCHES "/lib(SDL2|GL|GLESv2|GLX|GLdispatch|EGL|OpenGL|gbm|drm|X11|xcb|wayland-[a-z]+|asound|pulse[a-z-]*|freetype|png16)[-._][^/]*$")
    list(APPEND bad "${line}")
  endif()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "a headless run loaded graphics, window or audio libraries:\n${bad}")
endif()
