#!/usr/bin/env bash
# check-arg-readers on a small tree: a binding's own reader of args[index]'s
# fields and a call of a reader that is gone fail the check and are listed;
# readers built on the family, kind tests and handlers pass.
set -u
checker="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/src/builtins/game
fail=0
# case: the file's text, whether the check fails on it
while IFS='|' read -r text fails; do
    printf '%b\n' "$text" > "$root"/src/builtins/game/Uses.cpp
    out=$(python3 "$checker" "$root"); rc=$?
    if [ "$fails" = yes ] && { [ $rc -eq 0 ] || ! grep -q "Uses.cpp:" <<<"$out"; }; then
        echo "passed: $text"; fail=1
    elif [ "$fails" = no ] && [ $rc -ne 0 ]; then
        echo "failed: $text"; echo "$out"; fail=1
    fi
done <<'CASES'
double D(const SValue* args, int32_t i) { return args[i].val; }|yes
inline int32_t Pos(const SValue* args, int i)\n{\n    return (int32_t)args[i].v64;\n}|yes
void F(SValue* r) { double x = Misc_ArgNumber(r, 0); }|yes
void F(SValue* r) { double x = Function_ArgReal(r, 0); }|yes
float Colour(const SValue* args, int32_t i) { return Arg_FloatOrZero(args, i) * 2; }|no
int32_t Find(const SValue* args, int32_t i) { if (SValue_IsString(&args[i])) return 1; return Arg_Round(args, i); }|no
void H(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args) { result->val = args[0].val; }|no
CASES
exit $fail
