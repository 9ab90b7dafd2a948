# Packages that single layers need beyond zlib and threads; a layer passes
# them on to the layers above it.

# SDL: the window and its events, and the drawing device's GL context. Every
# layer above the platform links it through the platform (the input state,
# the view ports, the window built-ins, the debugger link and the app's
# splash use its types).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(fw_platform PUBLIC PkgConfig::SDL2)
# The window asks the X server whether a window manager runs (full screen).
find_package(X11 REQUIRED)
target_link_libraries(fw_platform PRIVATE X11::X11)
target_link_libraries(fw_gfxdevice PUBLIC PkgConfig::SDL2)

# json-c: the data-file writer reads its game descriptions with it.
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)

# libffi: external library calls build their calls with it.
if(TARGET fw_script)
  pkg_check_modules(LIBFFI REQUIRED IMPORTED_TARGET libffi)
  target_link_libraries(fw_script PUBLIC PkgConfig::LIBFFI)
endif()

# libzip: the runner unpacks zip archives with it.
if(TARGET fw_runner)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  target_link_libraries(fw_runner PUBLIC PkgConfig::LIBZIP)
endif()

# libpng, libjpeg and giflib: the foundation decodes PNG, JPEG and GIF images.
if(TARGET fw_base)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(GIF REQUIRED)
  target_link_libraries(fw_base PUBLIC PNG::PNG JPEG::JPEG GIF::GIF)
endif()

# The graphics engine writes PNG files (screen and surface saves).
if(TARGET fw_graphics)
  find_package(PNG REQUIRED)
  target_link_libraries(fw_graphics PUBLIC PNG::PNG)
endif()

# json-c: the JSON built-ins and the machine-bound map saves.
if(TARGET fw_builtins)
  target_link_libraries(fw_builtins PUBLIC PkgConfig::JSONC)
endif()
# json-c: skeleton sprites read their skeleton JSON with it.
if(TARGET fw_assets)
  target_link_libraries(fw_assets PUBLIC PkgConfig::JSONC)
endif()

# OpenAL Soft, freealut and Tremor: both sound systems.
if(TARGET fw_audio)
  pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
  pkg_check_modules(FREEALUT REQUIRED IMPORTED_TARGET freealut)
  pkg_check_modules(TREMOR REQUIRED IMPORTED_TARGET vorbisidec)
  target_link_libraries(fw_audio PUBLIC PkgConfig::OPENAL PkgConfig::FREEALUT PkgConfig::TREMOR)
  # MP3 music of the legacy sound system.
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
  target_link_libraries(fw_audio PUBLIC PkgConfig::MPG123)
endif()

# Box2D: the physics world of rooms.
if(TARGET fw_physics)
  find_library(BOX2D_LIBRARY NAMES box2d REQUIRED)
  target_link_libraries(fw_physics PUBLIC ${BOX2D_LIBRARY})
endif()

# glslang (HLSL front end to SPIR-V) and SPIRV-Cross (SPIR-V to GLSL): the
# device layer compiles the games' shaders with them.
if(TARGET fw_gfxdevice)
  target_compile_definitions(fw_gfxdevice PRIVATE ENABLE_HLSL)
  # glslang is built without run-time type information, which the
  # sanitizer's virtual-call check needs of its classes.
  if(FW_SANITIZE)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/src/graphics/device/D3DX_Shader.cpp
      PROPERTIES COMPILE_OPTIONS "-fno-sanitize=vptr")
  endif()
  target_link_libraries(fw_gfxdevice PUBLIC glslang SPIRV MachineIndependent OSDependent HLSL OGLCompiler
    GenericCodeGen glslang-default-resource-limits SPIRV-Tools-opt SPIRV-Tools spirv-cross-glsl spirv-cross-core)
endif()

# FreeType 2: fonts made at run time from font files.
if(TARGET fw_assets)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  target_link_libraries(fw_assets PUBLIC PkgConfig::FREETYPE)
endif()

# libcurl: the HTTP client (http and https only, certificates verified). Only
# its header is used at build time: the client opens the library by its
# run-time name on a game's first request (net/Http_Library.h), so that a run
# without HTTP neither loads it nor the TLS and directory libraries it needs.
if(TARGET fw_net)
  pkg_check_modules(LIBCURL REQUIRED libcurl)
  target_include_directories(fw_net PRIVATE ${LIBCURL_INCLUDE_DIRS})
endif()
