#!/usr/bin/env bash
# check-layers --links on a small tree and its objects: a folder may use the
# symbols of its own folder and of the layers below; a symbol of a higher
# layer, or of a sibling of the same layer, fails the check and is listed;
# an object whose source is gone names no owner.
set -u
checker="$1"
compiler="$2"
source "$(dirname "$0")/check-layers-fixture.sh"
mkdir -p "$root"/src/{base,platform,graphics/device,runner,app} \
         "$objects"/{base,platform,graphics/device,runner,app}
printf 'int Base_Value() { return 1; }\n' > "$root"/src/base/Base.cpp
printf 'int Device_Value() { return 2; }\n' > "$root"/src/graphics/device/Device.cpp
printf 'int Runner_Value() { return 3; }\n' > "$root"/src/runner/Runner.cpp
printf 'int Gone_Value() { return 4; }\n' > "$root"/src/app/Gone.cpp
for f in base/Base.cpp graphics/device/Device.cpp runner/Runner.cpp app/Gone.cpp; do compile $f; done
rm "$root"/src/app/Gone.cpp
# case: folder of the user, the symbol it calls, whether the check fails
while read -r folder symbol fails; do
    rm -f "$root"/src/*/User.cpp "$root"/src/*/*/User.cpp "$objects"/*/User.cpp.o "$objects"/*/*/User.cpp.o
    check_link "$folder/User.cpp" "$symbol" "$fails"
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
