#!/usr/bin/env bash
# check-layers --links on a small tree and its objects: a folder may use the
# symbols of its own folder and of the layers below; a symbol of a higher
# layer, or of a sibling of the same layer, fails the check and is listed;
# an object whose source is gone names no owner.
set -u
checker="$1"
compiler="$2"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
objects="$root/build/CMakeFiles/fw.dir/src"
mkdir -p "$root"/src/{base,platform,graphics/device,runner,app} \
         "$objects"/{base,platform,graphics/device,runner,app}
# Compiles src/<file> into the build's object folder.
compile() { "$compiler" -c -o "$objects/$1.o" "$root/src/$1" || exit 1; }
printf 'int Base_Value() { return 1; }\n' > "$root"/src/base/Base.cpp
printf 'int Device_Value() { return 2; }\n' > "$root"/src/graphics/device/Device.cpp
printf 'int Runner_Value() { return 3; }\n' > "$root"/src/runner/Runner.cpp
printf 'int Gone_Value() { return 4; }\n' > "$root"/src/app/Gone.cpp
for f in base/Base.cpp graphics/device/Device.cpp runner/Runner.cpp app/Gone.cpp; do compile $f; done
rm "$root"/src/app/Gone.cpp
fail=0
# case: folder of the user, the symbol it calls, whether the check fails
while read -r folder symbol fails; do
    rm -f "$root"/src/*/User.cpp "$root"/src/*/*/User.cpp "$objects"/*/User.cpp.o "$objects"/*/*/User.cpp.o
    printf 'int %s();\nint User() { return %s(); }\n' "$symbol" "$symbol" > "$root/src/$folder/User.cpp"
    compile "$folder/User.cpp"
    out=$(python3 "$checker" --links "$root/build" "$root"); rc=$?
    listed=0; grep -q "upward symbol use: src/$folder/User.cpp uses $symbol()" <<<"$out" && listed=1
    if [ "$fails" = yes ] && { [ $rc -eq 0 ] || [ $listed -eq 0 ]; }; then
        echo "$folder calling $symbol passed --links:"; echo "$out"; fail=1
    elif [ "$fails" = no ] && [ $rc -ne 0 ]; then
        echo "$folder calling $symbol failed --links:"; echo "$out"; fail=1
    fi
done <<'CASES'
runner Base_Value no
runner Device_Value no
app Runner_Value no
base Runner_Value yes
graphics/device Runner_Value yes
platform Device_Value yes
base Gone_Value no
CASES
exit $fail
