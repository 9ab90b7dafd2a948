#!/usr/bin/env bash
# The units inside runner/world/ on a small tree: a file of a unit (a header
# and its source file named alike) may include its own unit and the units
# before it in the room's list; an include of a later unit, or of a unit not
# in the list, fails the check and is listed. A unit not in the list may
# include the listed ones. With --links the same holds for the symbols the
# units' objects use.
set -u
checker="$1"
compiler="$2"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
objects="$root/build/CMakeFiles/fw.dir/src"
mkdir -p "$root"/src/runner/{world,frame} "$objects"/runner/{world,frame}
headers() {
    for unit in Instance_Class Object_Class Event_Class Room_Record Room_Class New_Thing; do
        : > "$root/src/runner/world/$unit.h"
    done
}
fail=0
# case: the including file, the header it includes, whether the check fails
while read -r file header fails; do
    rm -f "$root"/src/runner/*/*.cpp
    headers
    printf '#include "%s"\n' "$header" > "$root/src/$file"
    out=$(python3 "$checker" "$root"); rc=$?
    listed=0; grep -q "upward include: src/$file -> src/$header" <<<"$out" && listed=1
    if [ "$fails" = yes ] && { [ $rc -eq 0 ] || [ $listed -eq 0 ]; }; then
        echo "$file including $header passed:"; echo "$out"; fail=1
    elif [ "$fails" = no ] && [ $rc -ne 0 ]; then
        echo "$file including $header failed:"; echo "$out"; fail=1
    fi
done <<'CASES'
runner/world/Instance_Class.cpp runner/world/Instance_Class.h no
runner/world/Object_Class.cpp runner/world/Instance_Class.h no
runner/world/Event_Class.cpp runner/world/Room_Record.h no
runner/world/Room_Class.cpp runner/world/Event_Class.h no
runner/world/New_Thing.cpp runner/world/Room_Class.h no
runner/frame/Frame.cpp runner/world/Room_Class.h no
runner/world/Instance_Class.cpp runner/world/Object_Class.h yes
runner/world/Event_Class.cpp runner/world/Room_Class.h yes
runner/world/Room_Record.h runner/world/Room_Class.h yes
runner/world/Room_Class.cpp runner/world/New_Thing.h yes
CASES
rm -f "$root"/src/runner/*/*.cpp
headers

# --links: a unit may use the symbols of its own unit and the units before it.
compile() { "$compiler" -c -o "$objects/$1.o" "$root/src/$1" || exit 1; }
printf 'int Instance_Value() { return 1; }\n' > "$root"/src/runner/world/Instance_Class.cpp
printf 'int Life_Value() { return 2; }\n' > "$root"/src/runner/world/Instance_Life.cpp
compile runner/world/Instance_Class.cpp
compile runner/world/Instance_Life.cpp
# case: the unit of the user, the symbol it calls, whether the check fails
while read -r unit symbol fails; do
    rm -f "$root"/src/runner/world/{Object_Class,Room_Class}.cpp "$objects"/runner/world/{Object_Class,Room_Class}.cpp.o
    printf 'int %s();\nint User() { return %s(); }\n' "$symbol" "$symbol" > "$root/src/runner/world/$unit.cpp"
    compile "runner/world/$unit.cpp"
    out=$(python3 "$checker" --links "$root/build" "$root"); rc=$?
    listed=0; grep -q "upward symbol use: src/runner/world/$unit.cpp uses $symbol()" <<<"$out" && listed=1
    if [ "$fails" = yes ] && { [ $rc -eq 0 ] || [ $listed -eq 0 ]; }; then
        echo "$unit calling $symbol passed --links:"; echo "$out"; fail=1
    elif [ "$fails" = no ] && [ $rc -ne 0 ]; then
        echo "$unit calling $symbol failed --links:"; echo "$out"; fail=1
    fi
done <<'CASES'
Room_Class Life_Value no
Object_Class Instance_Value no
Object_Class Life_Value yes
CASES
exit $fail
