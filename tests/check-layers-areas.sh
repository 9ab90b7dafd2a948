#!/usr/bin/env bash
# check-layers --areas on a small tree: a builtins area may include core, its
# own area and the flat builtins headers; an include of another area fails
# the check and is listed, and without --areas it passes.
set -u
checker="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/src/builtins/{core,game,platform}
touch "$root"/src/builtins/Register.h "$root"/src/builtins/core/Helpers.h \
      "$root"/src/builtins/game/Game.h "$root"/src/builtins/platform/Other.h
fail=0
# case: included header, whether --areas fails on it
while read -r header fails; do
    printf '#include "%s"\n' "$header" > "$root"/src/builtins/platform/Uses.cpp
    out=$(python3 "$checker" --areas -v "$root"); rc=$?
    listed=0; grep -q "upward include: src/builtins/platform/Uses.cpp -> src/$header" <<<"$out" && listed=1
    if [ "$fails" = yes ] && { [ $rc -eq 0 ] || [ $listed -eq 0 ]; }; then
        echo "include of $header passed --areas"; fail=1
    elif [ "$fails" = no ] && [ $rc -ne 0 ]; then
        echo "include of $header failed --areas:"; echo "$out"; fail=1
    fi
    if ! python3 "$checker" "$root" >/dev/null; then echo "include of $header failed without --areas"; fail=1; fi
done <<'CASES'
builtins/core/Helpers.h no
builtins/platform/Other.h no
builtins/Register.h no
builtins/game/Game.h yes
CASES
exit $fail
