#!/usr/bin/env bash
# check-layers --dups on a small tree: a function or global declared at file
# scope in two headers fails the check and is named; declarations that only
# look alike (other namespaces, members, macros, comments, a definition in a
# source file) pass.
set -u
checker="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/src/base "$root"/src/runner
fail=0
# case: what a.h declares | what b.h declares | the name reported, or "-" when the check passes
while IFS='|' read -r first second name; do
    printf '#pragma once\n%b\n' "$first" > "$root"/src/base/a.h
    printf '#pragma once\n%b\n' "$second" > "$root"/src/runner/b.h
    out=$(python3 "$checker" --dups "$root"); rc=$?
    if [ "$name" = - ]; then
        if [ $rc -ne 0 ]; then echo "\"$first\" and \"$second\" failed --dups:"; echo "$out"; fail=1; fi
    elif [ $rc -eq 0 ] || ! grep -qF "declared in more than one header: $name (src/base/a.h, src/runner/b.h)" <<<"$out"; then
        echo "\"$first\" and \"$second\" did not report $name:"; echo "$out"; fail=1
    fi
    if ! python3 "$checker" "$root" >/dev/null; then echo "\"$first\" failed without --dups"; fail=1; fi
done <<'CASES'
bool Sprite_Exists(int index);|bool Sprite_Exists(int index);|Sprite_Exists
bool Sprite_Exists(int index);|bool Sprite_Exists(\n    int index);|Sprite_Exists
extern int g_Count;|extern int g_Count;|g_Count
extern char g_Name[256];|extern char g_Name[256];|g_Name
extern void (*g_Hook)(int);|extern void (*g_Hook)(int);|g_Hook
void Fail(const char* f, ...) __attribute__((format(printf, 1, 2)));|void Fail(const char* f, ...);|Fail
namespace fw {\nvoid Step();\n}|namespace fw {\nvoid Step();\n}|fw::Step
bool Sprite_Exists(int index);|bool Sprite_Width(int index);|-
namespace one {\nvoid Step();\n}|namespace two {\nvoid Step();\n}|-
void Step();|struct S {\n    void Step();\n};|-
void Step();|inline int Other() { return 1; }\n#define CALL(x) \\\n    void Step();|-
extern int g_Count;|// extern int g_Count;\n/* extern int g_Count; */|-
CASES
printf 'bool Sprite_Exists(int index);\n' > "$root"/src/base/a.h
printf '#include "base/a.h"\nbool Sprite_Exists(int index) { return index >= 0; }\n' > "$root"/src/runner/b.cpp
: > "$root"/src/runner/b.h
if ! python3 "$checker" --dups "$root" >/dev/null; then echo "a definition in a source file failed --dups"; fail=1; fi
exit $fail
