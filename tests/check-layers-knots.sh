#!/usr/bin/env bash
# The units of builtins/ (a header and its source file named alike, by their
# path inside the folder) have no order, but none may use another in a
# circle: a group of units that include one another, directly or through
# others, fails the check and is listed, and with --links the same holds for
# the symbols their objects use. A unit using another one way is fine.
set -u
checker="$1"
compiler="$2"
source "$(dirname "$0")/check-layers-fixture.sh"
mkdir -p "$root"/src/builtins/{core,draw2d,net} "$objects"/builtins/{core,draw2d,net}
headers() {
    for unit in core/Function_File draw2d/Function_Sprite net/Function_Http Register; do
        : > "$root/src/builtins/$unit.h"
    done
}
# case: the includes (FILE:HEADER pairs joined by commas),
# whether the check fails, the group it lists
while IFS='|' read -r includes fails group; do
    rm -f "$root"/src/builtins/*.cpp "$root"/src/builtins/*/*.cpp
    headers
    for pair in ${includes//,/ }; do
        printf '#include "builtins/%s"\n' "${pair#*:}" >> "$root/src/builtins/${pair%%:*}"
    done
    check "$includes" "$fails" "units that include one another: $group"
done <<'CASES'
net/Function_Http.cpp:core/Function_File.h,Register.cpp:net/Function_Http.h|no|-
net/Function_Http.cpp:core/Function_File.h,core/Function_File.cpp:net/Function_Http.h|yes|builtins/core/Function_File, builtins/net/Function_Http
Register.cpp:core/Function_File.h,core/Function_File.cpp:draw2d/Function_Sprite.h,draw2d/Function_Sprite.h:Register.h|yes|builtins/Register, builtins/core/Function_File, builtins/draw2d/Function_Sprite
CASES
rm -f "$root"/src/builtins/*.cpp "$root"/src/builtins/*/*.cpp
headers

# --links: Function_File calls Function_Http's symbol; Function_Http calling
# back closes a circle, Register calling either does not.
printf 'int Http_Value();\nint File_Value() { return Http_Value(); }\n' > "$root"/src/builtins/core/Function_File.cpp
compile builtins/core/Function_File.cpp
while read -r user symbol fails; do
    rm -f "$root"/src/builtins/net/Function_Http.cpp "$root"/src/builtins/Register.cpp \
          "$objects"/builtins/net/Function_Http.cpp.o "$objects"/builtins/Register.cpp.o
    printf 'int Http_Value() { return 1; }\n' > "$root"/src/builtins/net/Function_Http.cpp
    [ "$user" = net/Function_Http ] && printf 'int %s();\nint Back() { return %s(); }\n' "$symbol" "$symbol" \
        >> "$root"/src/builtins/net/Function_Http.cpp
    compile builtins/net/Function_Http.cpp
    if [ "$user" = Register ]; then
        printf 'int %s();\nint All() { return %s(); }\n' "$symbol" "$symbol" > "$root"/src/builtins/Register.cpp
        compile builtins/Register.cpp
    fi
    check "$user calling $symbol (--links)" "$fails" \
        "units that use one another's symbols: builtins/core/Function_File, builtins/net/Function_Http" \
        --links "$root/build"
done <<'CASES'
Register File_Value no
Register Http_Value no
net/Function_Http File_Value yes
CASES
exit $fail
