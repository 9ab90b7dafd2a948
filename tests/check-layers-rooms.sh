#!/usr/bin/env bash
# The rooms inside runner/ on a small tree: a file of a room may include its
# own room and the rooms before it; an include of a later room, or of a file
# directly in runner/, fails the check and is listed, and so does a
# sub-folder that is not a room. With --links the same holds for the symbols
# the rooms' objects use.
set -u
checker="$1"
compiler="$2"
source "$(dirname "$0")/check-layers-fixture.sh"
mkdir -p "$root"/src/runner/{control,world,frame} "$root"/src/base "$objects"/runner/{control,world,frame}
for header in runner/control/Control.h runner/world/World.h runner/world/Other.h runner/frame/Frame.h \
              runner/Flat.h base/Base.h; do
    touch "$root/src/$header"
done
# case: the including file, the header it includes, whether the check fails
while read -r file header fails; do
    rm -f "$root"/src/runner/*/Uses.cpp
    printf '#include "%s"\n' "$header" > "$root/src/$file"
    check "$file including $header" "$fails" "upward include: src/$file -> src/$header"
done <<'CASES'
runner/frame/Uses.cpp runner/world/World.h no
runner/frame/Uses.cpp runner/control/Control.h no
runner/world/Uses.cpp runner/world/Other.h no
runner/world/Uses.cpp base/Base.h no
runner/world/Uses.cpp runner/frame/Frame.h yes
runner/control/Uses.cpp runner/world/World.h yes
runner/world/Uses.cpp runner/Flat.h yes
CASES
rm -f "$root"/src/runner/*/Uses.cpp

# A sub-folder that is not in the list of rooms.
mkdir -p "$root"/src/runner/attic
touch "$root"/src/runner/attic/Old.h
out=$(python3 "$checker" "$root"); rc=$?
if [ $rc -eq 0 ] || ! grep -q "not in a room: .*runner/attic/Old.h" <<<"$out"; then
    echo "a file in runner/attic passed:"; echo "$out"; fail=1
fi
rm -rf "$root"/src/runner/attic

# --links: a room may use the symbols of its own room and the rooms before it.
printf 'int World_Value() { return 1; }\n' > "$root"/src/runner/world/World.cpp
printf 'int Frame_Value() { return 2; }\n' > "$root"/src/runner/frame/Frame.cpp
compile runner/world/World.cpp
compile runner/frame/Frame.cpp
# case: room of the user, the symbol it calls, whether the check fails
while read -r room symbol fails; do
    rm -f "$root"/src/runner/*/User.cpp "$objects"/runner/*/User.cpp.o
    check_link "runner/$room/User.cpp" "$symbol" "$fails"
done <<'CASES'
frame World_Value no
world Frame_Value yes
control World_Value yes
CASES
exit $fail
