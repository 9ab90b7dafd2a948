# Sourced by the check-layers rule tests: a scratch tree that goes when the
# test ends, the build's object folder inside it, and the verdict of a case.
# The sourcing script sets $checker (and $compiler for object cases).
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
objects="$root/build/CMakeFiles/fw.dir/src"
fail=0

# Compiles src/<file> into the build's object folder.
compile() { "$compiler" -c -o "$objects/$1.o" "$root/src/$1" || exit 1; }

# check <case> <must fail: yes|no> <line the checker lists for it> [options]:
# runs the checker with the options on the tree. A case that must fail has
# to fail and list its line; one that must pass has to pass.
check() {
    local name=$1 fails=$2 line=$3 out rc listed=0
    shift 3
    out=$(python3 "$checker" "$@" "$root"); rc=$?
    grep -qF "$line" <<<"$out" && listed=1
    if [ "$fails" = yes ] && { [ $rc -eq 0 ] || [ $listed -eq 0 ]; }; then
        echo "$name passed:"; echo "$out"; fail=1
    elif [ "$fails" = no ] && [ $rc -ne 0 ]; then
        echo "$name failed:"; echo "$out"; fail=1
    fi
}

# check_link <source under src/> <symbol> <must fail: yes|no>: the source
# calls the symbol, is compiled, and --links runs on the tree's objects.
check_link() {
    printf 'int %s();\nint User() { return %s(); }\n' "$2" "$2" > "$root/src/$1"
    compile "$1"
    check "src/$1 calling $2 (--links)" "$3" "upward symbol use: src/$1 uses $2()" --links "$root/build"
}
