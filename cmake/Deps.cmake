# Packages that single subsystems need beyond zlib and threads.
# Each block only applies when that subsystem's library exists.

if(TARGET fw_platform)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  target_link_libraries(fw_platform PUBLIC PkgConfig::SDL2)
endif()

if(TARGET fw_graphics)
  # The device layer makes its OpenGL context through SDL and loads every
  # entry point through SDL_GL_GetProcAddress, so it links SDL only.
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  target_link_libraries(fw_graphics PUBLIC PkgConfig::SDL2)
endif()
