# The browser build (the `web` preset, Emscripten): the same libraries as the desktop's, the
# frontend without the desktop's GL and EGL packages (WebGL 2 is OpenGL ES 3.0 and Emscripten
# brings its own GL and EGL), and instead of the two programs one page: haul.js and haul.wasm
# with frontend/web/index.html, the font and the scenario scripts, written to HAUL_WEB_SITE.
set(HAUL_WEB_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the web build writes the site")

pkg_check_modules(HAUL_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(HAUL_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(HAUL_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
message(STATUS "Web: SDL2 ${HAUL_SDL2_VERSION}, FreeType ${HAUL_FREETYPE_VERSION}, "
               "libpng ${HAUL_PNG_VERSION}; site in ${HAUL_WEB_SITE}")

# A page has no loader to open libraries by name: the painter links FreeType and libpng.
haul_folder_library(haul_paint frontend/paint haul_ui PkgConfig::HAUL_FREETYPE PkgConfig::HAUL_PNG)
target_compile_definitions(haul_paint PRIVATE HAUL_PAINT_LINKED=1)
haul_folder_library(haul_render frontend/render haul_paint haul_looks haul_physics)
# A page has its canvas' context and no EGL display to draw without one.
get_target_property(haul_render_srcs haul_render SOURCES)
list(REMOVE_ITEM haul_render_srcs ${CMAKE_SOURCE_DIR}/frontend/render/gl_context.cpp)
list(APPEND haul_render_srcs ${CMAKE_SOURCE_DIR}/frontend/web/page_gl_context.cpp)
set_property(TARGET haul_render PROPERTY SOURCES ${haul_render_srcs})
haul_folder_library(haul_views frontend/views haul_render haul_app)
haul_folder_library(haul_frontend frontend/window haul_views PkgConfig::HAUL_SDL2)

# The font the painter looks for, at the path it looks in.
set(haul_web_font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(haul_web_font_bold /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
add_executable(haul_web ${CMAKE_SOURCE_DIR}/frontend/web/main.cpp)
target_link_libraries(haul_web PRIVATE haul_warnings haul_frontend)
# EM_ASM's JavaScript names its arguments $0, $1... (a source's options come after the strict
# warnings' -Wpedantic, which would turn this one back on).
set_source_files_properties(${CMAKE_SOURCE_DIR}/frontend/web/main.cpp PROPERTIES
                            COMPILE_OPTIONS -Wno-dollar-in-identifier-extension)
set_target_properties(haul_web PROPERTIES OUTPUT_NAME haul SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${HAUL_WEB_SITE})
target_link_options(haul_web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576
  -sFORCE_FILESYSTEM=1 -Wl,--wrap=flock -sEXIT_RUNTIME=0 -sINVOKE_RUN=0
  "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','callMain','ccall']"
  "-sEXPORTED_FUNCTIONS=['_main','_haul_web_app_state','_haul_web_tilt','_haul_web_bench','_haul_web_command','_haul_web_clock']"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/frontend/web/library.js"
  "SHELL:--preload-file ${haul_web_font_bold}@${haul_web_font_bold}"
  "SHELL:--preload-file ${haul_web_font}@${haul_web_font}")
set_property(TARGET haul_web APPEND PROPERTY LINK_DEPENDS ${haul_web_font} ${haul_web_font_bold}
             ${CMAKE_SOURCE_DIR}/frontend/web/library.js)

# The page and the scenario scripts beside the program, so `?run=scenarios/NAME.haul` finds them.
file(GLOB haul_web_scenarios CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/scenarios/*.haul
     ${CMAKE_SOURCE_DIR}/tests/scenarios/*.expected)
set(haul_web_copied "")
foreach(f ${CMAKE_SOURCE_DIR}/frontend/web/index.html ${haul_web_scenarios})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
  if(rel MATCHES "^tests/scenarios/")
    string(REGEX REPLACE "^tests/" "" rel ${rel})
  else()
    get_filename_component(rel ${f} NAME)
  endif()
  add_custom_command(OUTPUT ${HAUL_WEB_SITE}/${rel}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${HAUL_WEB_SITE}/${rel}
                     DEPENDS ${f} VERBATIM)
  list(APPEND haul_web_copied ${HAUL_WEB_SITE}/${rel})
endforeach()
add_custom_target(haul_web_site ALL DEPENDS ${haul_web_copied})
