#!/usr/bin/env bash
# check-layers on a small tree: the window library's headers may be included
# in platform, graphics/device, graphics and app only; an include of them in
# any other folder fails the check and is listed like an upward include.
set -u
checker="$1"
source "$(dirname "$0")/check-layers-fixture.sh"
# case: including file, include line, whether the check fails on it
while read -r file include fails; do
    rm -rf "$root"/src
    mkdir -p "$root/src/$(dirname "$file")"
    printf '#include %s\n' "$include" > "$root/src/$file"
    check "include of $include in $file" "$fails" "upward include: src/$file -> <" -v
done <<'CASES'
platform/Window.cpp <SDL.h> no
platform/Window.cpp <SDL_syswm.h> no
graphics/device/Device.cpp <SDL2/SDL.h> no
graphics/display/Display.cpp <SDL2/SDL.h> no
app/Main.cpp <SDL.h> no
Main.cpp <SDL.h> no
base/Files.cpp <stdio.h> no
runner/input/Input.cpp <SDL.h> yes
builtins/platform/Function_Window.cpp <SDL.h> yes
builtins/game/Keys.h "SDL.h" yes
script/Code.cpp <SDL2/SDL_events.h> yes
audio/Audio.cpp <SDL_audio.h> yes
base/Files.cpp <SDL_rwops.h> yes
CASES
exit $fail
