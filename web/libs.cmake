# The SDL2 family and FreeType compiled straight from their Debian sources (KES_WEB_SRC), with the
# configuration headers their emscripten ports use, so no configure step runs (a configure check under
# emscripten costs a second each, and SDL alone has hundreds).
file(GLOB SDL_DIR LIST_DIRECTORIES true ${KES_WEB_SRC}/libsdl2-2*)
file(GLOB FT_DIR LIST_DIRECTORIES true ${KES_WEB_SRC}/freetype-2*)
file(GLOB TTF_DIR LIST_DIRECTORIES true ${KES_WEB_SRC}/libsdl2-ttf-2*)
file(GLOB IMG_DIR LIST_DIRECTORIES true ${KES_WEB_SRC}/libsdl2-image-2*)
file(GLOB MIX_DIR LIST_DIRECTORIES true ${KES_WEB_SRC}/libsdl2-mixer-2*)
file(GLOB PIXMAN_DIR LIST_DIRECTORIES true ${KES_WEB_SRC}/pixman-[0-9]*)
file(GLOB HB_DIR LIST_DIRECTORIES true ${KES_WEB_SRC}/harfbuzz-[0-9]*)
foreach(d SDL_DIR FT_DIR TTF_DIR IMG_DIR MIX_DIR PIXMAN_DIR HB_DIR)
  if(NOT ${d})
    message(FATAL_ERROR "${d}: its source is missing from ${KES_WEB_SRC} (web/fetch-sources.sh fetches it)")
  endif()
endforeach()

set(S ${SDL_DIR}/src)
file(GLOB SDL_SRC ${S}/*.c ${S}/atomic/*.c ${S}/audio/*.c ${S}/audio/dummy/*.c ${S}/audio/disk/*.c
  ${S}/audio/emscripten/*.c ${S}/cpuinfo/*.c ${S}/dynapi/*.c ${S}/events/*.c ${S}/file/*.c
  ${S}/filesystem/emscripten/*.c ${S}/haptic/*.c ${S}/haptic/dummy/*.c ${S}/hidapi/*.c ${S}/joystick/*.c
  ${S}/joystick/emscripten/*.c ${S}/libm/*.c ${S}/loadso/dlopen/*.c ${S}/locale/*.c ${S}/locale/emscripten/*.c
  ${S}/misc/*.c ${S}/misc/emscripten/*.c ${S}/power/*.c ${S}/power/emscripten/*.c ${S}/render/*.c
  ${S}/render/software/*.c ${S}/render/opengles2/*.c ${S}/sensor/*.c ${S}/sensor/dummy/*.c ${S}/stdlib/*.c
  ${S}/thread/*.c ${S}/thread/generic/*.c ${S}/timer/*.c ${S}/timer/unix/*.c ${S}/video/*.c
  ${S}/video/emscripten/*.c ${S}/video/yuv2rgb/*.c)
add_library(sdl2 STATIC ${SDL_SRC})
target_include_directories(sdl2 PUBLIC ${SDL_DIR}/include PRIVATE ${SDL_DIR}/src)
target_compile_definitions(sdl2 PRIVATE SDL_VIDEO_RENDER_SW=1)
target_compile_options(sdl2 PRIVATE -w)

file(GLOB FT_SRC ${FT_DIR}/src/base/ftsystem.c ${FT_DIR}/src/base/ftinit.c ${FT_DIR}/src/base/ftdebug.c
  ${FT_DIR}/src/base/ftbase.c ${FT_DIR}/src/base/ftbbox.c ${FT_DIR}/src/base/ftglyph.c
  ${FT_DIR}/src/base/ftbitmap.c ${FT_DIR}/src/base/ftstroke.c ${FT_DIR}/src/base/ftsynth.c
  ${FT_DIR}/src/base/ftmm.c ${FT_DIR}/src/truetype/truetype.c ${FT_DIR}/src/cff/cff.c ${FT_DIR}/src/sfnt/sfnt.c
  ${FT_DIR}/src/psnames/psnames.c ${FT_DIR}/src/pshinter/pshinter.c ${FT_DIR}/src/psaux/psaux.c
  ${FT_DIR}/src/smooth/smooth.c ${FT_DIR}/src/autofit/autofit.c ${FT_DIR}/src/gzip/ftgzip.c)
add_library(freetype STATIC ${FT_SRC})
target_include_directories(freetype PUBLIC ${FT_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/config)
target_compile_definitions(freetype PRIVATE FT2_BUILD_LIBRARY "FT_CONFIG_MODULES_H=<kes_ftmodule.h>")
target_compile_options(freetype PRIVATE -w)

# HarfBuzz shapes the lines (OpenType kerning and ligatures), as Debian's SDL2_ttf does on the desktop: without
# it the same texts come out wider. One file holds the whole library.
add_library(harfbuzz STATIC ${HB_DIR}/src/harfbuzz.cc)
target_include_directories(harfbuzz PUBLIC ${HB_DIR}/src)
target_compile_definitions(harfbuzz PRIVATE HAVE_FREETYPE=1 HB_NO_MT)
target_link_libraries(harfbuzz PUBLIC freetype)
target_compile_options(harfbuzz PRIVATE -w -fno-exceptions)

add_library(sdl2_ttf STATIC ${TTF_DIR}/SDL_ttf.c)
target_include_directories(sdl2_ttf PUBLIC ${TTF_DIR})
target_compile_definitions(sdl2_ttf PRIVATE TTF_USE_HARFBUZZ=1)
target_link_libraries(sdl2_ttf PUBLIC sdl2 freetype harfbuzz)
target_compile_options(sdl2_ttf PRIVATE -w)

# Pictures: PNG and JPEG through stb_image, QOI through qoi.h, saved through miniz (all inside SDL_image).
file(GLOB IMG_SRC ${IMG_DIR}/IMG*.c)
add_library(sdl2_image STATIC ${IMG_SRC})
target_include_directories(sdl2_image PUBLIC ${IMG_DIR})
target_compile_definitions(sdl2_image PRIVATE LOAD_PNG LOAD_JPG LOAD_QOI USE_STBIMAGE LOAD_BMP)
target_link_libraries(sdl2_image PUBLIC sdl2)
target_compile_options(sdl2_image PRIVATE -w)

# Sounds: Ogg Vorbis through stb_vorbis and WAV (both inside SDL_mixer).
file(GLOB MIX_SRC ${MIX_DIR}/src/*.c)
add_library(sdl2_mixer STATIC ${MIX_SRC} ${MIX_DIR}/src/codecs/music_ogg_stb.c ${MIX_DIR}/src/codecs/music_wav.c
  ${MIX_DIR}/src/codecs/load_aiff.c ${MIX_DIR}/src/codecs/load_voc.c ${MIX_DIR}/src/codecs/mp3utils.c)
target_include_directories(sdl2_mixer PUBLIC ${MIX_DIR}/include PRIVATE ${MIX_DIR}/src ${MIX_DIR}/src/codecs)
target_compile_definitions(sdl2_mixer PRIVATE MUSIC_OGG OGG_USE_STB MUSIC_WAV)
target_link_libraries(sdl2_mixer PUBLIC sdl2)
target_compile_options(sdl2_mixer PRIVATE -w)

# pixman, portable C paths only (no SIMD, one thread).
set(PIXMAN_FILES access access-accessors bits-image combine32 combine-float conical-gradient filter x86 mips arm
  ppc edge edge-accessors fast-path glyph general gradient-walker image implementation linear-gradient matrix
  noop radial-gradient region16 region32 solid-fill timer trap utils)
list(TRANSFORM PIXMAN_FILES PREPEND ${PIXMAN_DIR}/pixman/pixman-)
list(TRANSFORM PIXMAN_FILES APPEND .c)
add_library(pixman STATIC ${PIXMAN_DIR}/pixman/pixman.c ${PIXMAN_FILES})
target_compile_definitions(pixman PRIVATE PIXMAN_NO_TLS PACKAGE="pixman" HAVE_BUILTIN_CLZ)
target_compile_options(pixman PRIVATE -w)
target_include_directories(pixman PUBLIC ${PIXMAN_DIR}/pixman)

# SQLite from the amalgamation build-libs.sh generated; one thread, no shared-memory log (the page's file
# system cannot map one), so the store keeps the rollback journal.
add_library(sqlite3 STATIC ${KES_WEB_PREFIX}/share/sqlite/sqlite3.c)
target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_WAL
  SQLITE_DQS=0)
target_compile_options(sqlite3 PRIVATE -w)
target_include_directories(sqlite3 PUBLIC ${KES_WEB_PREFIX}/share/sqlite)

add_library(crypto STATIC IMPORTED)
set_target_properties(crypto PROPERTIES IMPORTED_LOCATION ${KES_WEB_PREFIX}/lib/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${KES_WEB_PREFIX}/include)
