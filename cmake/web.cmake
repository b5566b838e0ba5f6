# The web build (configured with emcmake): the game as WebAssembly drawing with WebGL 1,
# for phones' browsers. The host tools (art, clips) run in the native build; the site is
# put together from both by tools/web/site.mjs (make web).
target_compile_definitions(platform_common PRIVATE ESCAPE_ROOM_ASSET_DIR="/assets")

add_library(render STATIC render/gl_renderer.cpp render/frame_memo.cpp)
target_link_libraries(render PUBLIC engine)

add_executable(escape-room platform/web/web.cpp platform/web/stb.cpp)
target_link_libraries(escape-room PRIVATE platform_common render sfx_synth)
target_compile_definitions(escape-room PRIVATE ESCAPE_ROOM_FONT_FILE="/assets/fonts/main.ttf")
target_link_options(escape-room PRIVATE
  -sENVIRONMENT=web
  -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16MB
  -sFORCE_FILESYSTEM=1
  -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,callMain
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sINVOKE_RUN=0
  # The smaller allocator: 3 KB less to download, start-up as fast (measured at 4x slower CPU).
  -sMALLOC=emmalloc
  -sTEXTDECODER=2)

# The synthesiser again, alone, as the page's sound worker (sfx-worker.js and .wasm): the
# same library the program links, so that the worker's samples are the program's.
add_executable(sfx-worker platform/web/sfx_worker.cpp)
target_link_libraries(sfx-worker PRIVATE sfx_synth)
set_target_properties(sfx-worker PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/sfx_worker.js)
target_link_options(sfx-worker PRIVATE
  --no-entry
  --pre-js ${CMAKE_CURRENT_SOURCE_DIR}/platform/web/sfx_worker.js
  -sENVIRONMENT=worker
  -sFILESYSTEM=0
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=2MB -sTOTAL_STACK=256KB
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,HEAPF32
  -sEXPORTED_FUNCTIONS=_sfx_count,_sfx_name,_sfx_render,_sfx_samples,_sfx_rate
  -sTEXTDECODER=2)
