# The desktop frontend: an SDL2 window with SDL_ttf text and SDL audio for `haul play`, and the
# software renderer with libpng for `haul shot`. Without these libraries the program keeps the
# headless fallback of app/window_fallback.cpp.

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
  pkg_check_modules(HAUL_SDL2_TTF QUIET IMPORTED_TARGET SDL2_ttf)
  pkg_check_modules(HAUL_PNG QUIET IMPORTED_TARGET libpng)
endif()
if(NOT (HAUL_SDL2_FOUND AND HAUL_SDL2_TTF_FOUND AND HAUL_PNG_FOUND))
  message(STATUS "Frontend: SDL2, SDL2_ttf or libpng not found; `haul play` plays the demo instead "
                 "(Debian: libsdl2-dev libsdl2-ttf-dev libpng-dev fonts-dejavu-core)")
  return()
endif()
message(STATUS "Frontend: SDL2 ${HAUL_SDL2_VERSION}, SDL2_ttf ${HAUL_SDL2_TTF_VERSION}, "
               "libpng ${HAUL_PNG_VERSION}")

# The real window commands replace the fallback.
get_target_property(haul_frontend_app_srcs haul_app SOURCES)
list(FILTER haul_frontend_app_srcs EXCLUDE REGEX ".*/window_fallback\\.cpp$")
set_property(TARGET haul_app PROPERTY SOURCES ${haul_frontend_app_srcs})

file(GLOB haul_frontend_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frontend/*.cpp)
add_library(haul_frontend STATIC ${haul_frontend_srcs})
target_include_directories(haul_frontend PUBLIC ${CMAKE_SOURCE_DIR})
# Imported targets' include folders are system folders, so the strict warnings stay ours.
target_link_libraries(haul_frontend PRIVATE haul_warnings
                      PUBLIC haul_app PkgConfig::HAUL_SDL2 PkgConfig::HAUL_SDL2_TTF
                             PkgConfig::HAUL_PNG)
set(HAUL_FRONTEND_LIBS haul_frontend)

if(HAUL_BUILD_TESTS)
  file(GLOB haul_frontend_test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/frontend/*.cpp)
  if(haul_frontend_test_srcs)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_executable(test_frontend ${haul_frontend_test_srcs})
    target_include_directories(test_frontend PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(test_frontend PRIVATE haul_warnings haul_frontend GTest::gtest
                          GTest::gmock GTest::gtest_main)
    # The tests draw with the software renderer and must not need a display or a sound card.
    gtest_discover_tests(test_frontend DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  endif()
endif()
