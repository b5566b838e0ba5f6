# The renderer and the desktop backend: SDL2, OpenGL ES 2, libvpx (the clips' VP8), stb,
# libpng (sheet pages read into their textures a band of rows at a time).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(VPX REQUIRED IMPORTED_TARGET vpx)
pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_package(Threads REQUIRED)

set(ESCAPE_ROOM_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" CACHE FILEPATH
    "TrueType font for the game's texts")

add_library(render STATIC render/gl_renderer.cpp)
target_compile_definitions(render PRIVATE ESCAPE_ROOM_PNG_BANDS)
# The band reader alone (no GL: the tests use it too).
add_library(png_bands STATIC render/png_bands.cpp)
target_link_libraries(png_bands PUBLIC PkgConfig::PNG)
target_include_directories(png_bands PUBLIC ${CMAKE_SOURCE_DIR})
# What the window last showed (no GL: the tests use it too).
add_library(frame_memo STATIC render/frame_memo.cpp)
target_link_libraries(frame_memo PUBLIC engine)
target_link_libraries(render PUBLIC engine png_bands PkgConfig::GLES2 PkgConfig::STB)

add_library(desktop STATIC platform/desktop/desktop.cpp platform/desktop/video.cpp)
target_link_libraries(desktop PUBLIC headless render frame_memo desktop_mixer desktop_webm PkgConfig::SDL2 PkgConfig::VPX Threads::Threads)
# The art, sounds and clips are found at run time (platform/common/data_dir.h); the font is
# the system's.
target_compile_definitions(desktop PRIVATE ESCAPE_ROOM_FONT_FILE="${ESCAPE_ROOM_FONT_FILE}")
