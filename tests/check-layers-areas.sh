#!/usr/bin/env bash
# check-layers --areas on a small tree: a builtins area may include core, its
# own area and the flat builtins headers; an include of another area fails
# the check and is listed, and without --areas it passes.
set -u
checker="$1"
source "$(dirname "$0")/check-layers-fixture.sh"
mkdir -p "$root"/src/builtins/{core,game,platform}
touch "$root"/src/builtins/Register.h "$root"/src/builtins/core/Helpers.h \
      "$root"/src/builtins/game/Game.h "$root"/src/builtins/platform/Other.h
# case: included header, whether --areas fails on it
while read -r header fails; do
    printf '#include "%s"\n' "$header" > "$root"/src/builtins/platform/Uses.cpp
    check "include of $header (--areas)" "$fails" "upward include: src/builtins/platform/Uses.cpp -> src/$header" --areas -v
    if ! python3 "$checker" "$root" >/dev/null; then echo "include of $header failed without --areas"; fail=1; fi
done <<'CASES'
builtins/core/Helpers.h no
builtins/platform/Other.h no
builtins/Register.h no
builtins/game/Game.h yes
CASES
exit $fail
