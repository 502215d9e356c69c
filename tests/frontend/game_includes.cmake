# The frontend draws and shows what it finds on the objects; the game's folders stay out of it.
# The build enforces this for the renderer (it does not link the game); this holds the views,
# the window and the report to it too.
file(GLOB_RECURSE sources ${SOURCE_DIR}/frontend/*.cpp ${SOURCE_DIR}/frontend/*.h)
set(bad "")
foreach(file ${sources})
  file(STRINGS ${file} lines REGEX "^#include \"(gameplay|menus|scenes)/")
  foreach(line ${lines})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
    list(APPEND bad "${rel}: ${line}")
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "the frontend includes the game's folders:\n${bad}")
endif()
