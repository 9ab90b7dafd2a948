# Packages that single subsystems need beyond zlib and threads.
# Each block only applies when that subsystem's library exists.

if(TARGET fw_platform)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  target_link_libraries(fw_platform PUBLIC PkgConfig::SDL2)
endif()

# The runner's message pump takes the window events from SDL.
if(TARGET fw_runner)
  if(NOT TARGET PkgConfig::SDL2)
    pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  endif()
  target_link_libraries(fw_runner PUBLIC PkgConfig::SDL2)
endif()
