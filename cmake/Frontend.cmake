# The frontend, one library per folder of frontend/:
# - paint/ (haul_paint): the software painter, raster and PNG writer, usable by any command
#   without a window or GL; it opens FreeType and libpng when it first draws, so a program that
#   links it but draws nothing loads neither;
# - report/ (haul_report): the ad report's timeline picture, drawn by `haul report ads --png`;
# - render/ (haul_render): the OpenGL ES 3 scene renderer and the EGL context for pictures. It
#   draws the looks it finds on the objects and sees nothing of the game (no scenes, gameplay);
# - views/ (haul_views): the game's view (3D, UI, test ads and minimap laid together), shots;
# - window/ (haul_frontend): the SDL2 window, input, sound and the commands of haul-window
#   (frontend/haul_window.cpp), the program that `haul play` and `haul shot` start. Without
#   these libraries `haul` keeps the headless fallback of app/window_launch.cpp.

# The render benchmark needs the frontend; the bench folder's loop makes its target after this
# file has run, so the link (or, without the frontend, leaving it out of the default build) is
# deferred to the end of the top directory.
function(haul_frontend_fix_bench)
  if(NOT TARGET bench_render)
    return()
  endif()
  if(TARGET haul_frontend)
    target_link_libraries(bench_render PRIVATE haul_frontend)
  else()
    set_target_properties(bench_render PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL haul_frontend_fix_bench)

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(HAUL_SDL2 QUIET IMPORTED_TARGET sdl2)
  pkg_check_modules(HAUL_PNG QUIET IMPORTED_TARGET libpng)
  pkg_check_modules(HAUL_FREETYPE QUIET IMPORTED_TARGET freetype2)
  pkg_check_modules(HAUL_GLES QUIET IMPORTED_TARGET glesv2)
  pkg_check_modules(HAUL_EGL QUIET IMPORTED_TARGET egl)
endif()
if(NOT (HAUL_PNG_FOUND AND HAUL_FREETYPE_FOUND))
  message(STATUS "Frontend: FreeType or libpng not found; no pictures, no window "
                 "(Debian: libfreetype-dev libpng-dev fonts-dejavu-core)")
  return()
endif()

haul_folder_library(haul_paint frontend/paint haul_ui)
target_include_directories(haul_paint SYSTEM PUBLIC ${HAUL_FREETYPE_INCLUDE_DIRS}
                           ${HAUL_PNG_INCLUDE_DIRS})
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Opened by name when first needed (frontend/paint/libraries.cpp): the libraries' ABI names.
  target_compile_definitions(haul_paint PRIVATE HAUL_PAINT_LINKED=0
                             HAUL_FREETYPE_SONAME="libfreetype.so.6" HAUL_PNG_SONAME="libpng16.so.16")
  target_link_libraries(haul_paint PRIVATE ${CMAKE_DL_LIBS})
else()
  target_compile_definitions(haul_paint PRIVATE HAUL_PAINT_LINKED=1)
  target_link_libraries(haul_paint PUBLIC PkgConfig::HAUL_FREETYPE PkgConfig::HAUL_PNG)
endif()
haul_folder_library(haul_report frontend/report haul_paint haul_app)
# `haul report ads --png` draws in the headless program itself.
target_link_libraries(haul PRIVATE haul_report)
target_compile_definitions(haul PRIVATE HAUL_PICTURES=1)

if(NOT (HAUL_SDL2_FOUND AND HAUL_GLES_FOUND AND HAUL_EGL_FOUND))
  message(STATUS "Frontend: SDL2, GL ES or EGL not found; `haul play` plays the demo instead "
                 "(Debian: libsdl2-dev libgles-dev libegl-dev libgl1-mesa-dri)")
  return()
endif()
message(STATUS "Frontend: SDL2 ${HAUL_SDL2_VERSION}, GL ES ${HAUL_GLES_VERSION}, "
               "EGL ${HAUL_EGL_VERSION}, FreeType ${HAUL_FREETYPE_VERSION}")

# The 3D drawing, the views that lay the UI and the test ads over it, then the window itself.
# Imported targets' include folders are system folders, so the strict warnings stay ours.
haul_folder_library(haul_render frontend/render haul_paint haul_looks haul_physics
                    PkgConfig::HAUL_GLES PkgConfig::HAUL_EGL)
haul_folder_library(haul_views frontend/views haul_render haul_app)
haul_folder_library(haul_frontend frontend/window haul_views PkgConfig::HAUL_SDL2)
set(HAUL_FRONTEND_LIBS haul_frontend)

add_executable(haul-window ${CMAKE_SOURCE_DIR}/frontend/haul_window.cpp)
target_link_libraries(haul-window PRIVATE haul_warnings haul_frontend)
# `haul` finds it beside itself.
set_target_properties(haul-window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

if(HAUL_BUILD_TESTS)
  enable_testing()
  # The tests mirror frontend/'s folders.
  file(GLOB haul_frontend_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/frontend/*.cpp
       ${CMAKE_SOURCE_DIR}/tests/frontend/paint/*.cpp ${CMAKE_SOURCE_DIR}/tests/frontend/render/*.cpp
       ${CMAKE_SOURCE_DIR}/tests/frontend/views/*.cpp ${CMAKE_SOURCE_DIR}/tests/frontend/window/*.cpp)
  if(haul_frontend_test_srcs)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_executable(test_frontend ${haul_frontend_test_srcs})
    target_include_directories(test_frontend PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(test_frontend PRIVATE
                               HAUL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # The tests read pictures back with libpng themselves.
    target_link_libraries(test_frontend PRIVATE haul_warnings haul_frontend haul_report
                          PkgConfig::HAUL_PNG GTest::gtest GTest::gmock haul_test_main)
    # The tests draw through EGL without a display and must not need a sound card.
    gtest_discover_tests(test_frontend DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  endif()
  # The headless commands must start without the window, GL or audio libraries.
  add_test(NAME headless.loads_no_graphics_libraries
           COMMAND ${CMAKE_COMMAND} -DHAUL=$<TARGET_FILE:haul>
                   -DSCRIPT=${CMAKE_SOURCE_DIR}/tests/frontend/headless.haul
                   -P ${CMAKE_SOURCE_DIR}/tests/frontend/headless_libraries.cmake)
  add_test(NAME headless.report_picture_loads_no_window_libraries
           COMMAND ${CMAKE_COMMAND} -DHAUL=$<TARGET_FILE:haul>
                   -DSCRIPT=${CMAKE_SOURCE_DIR}/tests/frontend/headless.haul
                   -DOUT=${CMAKE_BINARY_DIR}/tests/report_picture.png
                   -P ${CMAKE_SOURCE_DIR}/tests/frontend/report_libraries.cmake)
  add_test(NAME frontend.includes_nothing_of_the_game
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                   -P ${CMAKE_SOURCE_DIR}/tests/frontend/game_includes.cmake)
endif()
