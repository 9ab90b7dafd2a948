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
source "$(dirname "$0")/check-layers-fixture.sh"
mkdir -p "$root"/src/runner/{world,frame} "$objects"/runner/{world,frame}
headers() {
    for unit in Instance_Class Object_Class Event_Class Room_Record Room_Class New_Thing; do
        : > "$root/src/runner/world/$unit.h"
    done
}
# case: the including file, the header it includes, whether the check fails
while read -r file header fails; do
    rm -f "$root"/src/runner/*/*.cpp
    headers
    printf '#include "%s"\n' "$header" > "$root/src/$file"
    check "$file including $header" "$fails" "upward include: src/$file -> src/$header"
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
printf 'int Instance_Value() { return 1; }\n' > "$root"/src/runner/world/Instance_Class.cpp
printf 'int Life_Value() { return 2; }\n' > "$root"/src/runner/world/Instance_Life.cpp
compile runner/world/Instance_Class.cpp
compile runner/world/Instance_Life.cpp
# case: the unit of the user, the symbol it calls, whether the check fails
while read -r unit symbol fails; do
    rm -f "$root"/src/runner/world/{Object_Class,Room_Class}.cpp "$objects"/runner/world/{Object_Class,Room_Class}.cpp.o
    check_link "runner/world/$unit.cpp" "$symbol" "$fails"
done <<'CASES'
Room_Class Life_Value no
Object_Class Instance_Value no
Object_Class Life_Value yes
CASES
exit $fail
