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

# A folder without rooms (script/) lists its units by their path inside it,
# a sub-folder's units among them; the same order holds for its includes and,
# with --links, for its symbols.
rm -rf "$root"/src/runner "$objects"/runner
mkdir -p "$root"/src/script/compiler "$objects"/script/compiler
script_headers() {
    for unit in Script_State NameIndex Code_Function compiler/Code_Phase1 VM; do
        : > "$root/src/script/$unit.h"
    done
}
while read -r file header fails; do
    rm -f "$root"/src/script/*.cpp "$root"/src/script/compiler/*.cpp
    script_headers
    printf '#include "%s"\n' "$header" > "$root/src/$file"
    check "$file including $header" "$fails" "upward include: src/$file -> src/$header"
done <<'CASES'
script/Code_Function.cpp script/NameIndex.h no
script/Code_Function.cpp script/Script_State.h no
script/VM.cpp script/Code_Function.h no
script/compiler/Code_Phase1.cpp script/Code_Function.h no
script/NameIndex.cpp script/Code_Function.h yes
script/Script_State.h script/compiler/Code_Phase1.h yes
script/Code_Function.cpp script/VM.h yes
CASES
rm -f "$root"/src/script/*.cpp "$root"/src/script/compiler/*.cpp
script_headers
printf 'int State_Value() { return 1; }\n' > "$root"/src/script/Script_State.cpp
printf 'int Loop_Value() { return 2; }\n' > "$root"/src/script/VM.cpp
compile script/Script_State.cpp
compile script/VM.cpp
while read -r unit symbol fails; do
    rm -f "$root"/src/script/{Code_Function,NameIndex}.cpp "$objects"/script/{Code_Function,NameIndex}.cpp.o
    check_link "script/$unit.cpp" "$symbol" "$fails"
done <<'CASES'
Code_Function State_Value no
Code_Function Loop_Value yes
CASES
exit $fail
