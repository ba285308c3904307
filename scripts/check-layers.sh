#!/usr/bin/env bash
# Checks that no library of src/ reaches above itself by an #include or a
# forward declaration. Who may see whom comes from the build itself: each
# src/**/CMakeLists.txt names its library and the libraries it links
# (`fv_library(name DEPS ...)`, or `target_link_libraries(name PUBLIC ...)` for
# the wiring in src/app/); a library may use itself and whatever it links,
# directly or through those (links are public).
#   - `#include "a/b/c.h"`: the header lies in the folder of every library
#     whose folder holds it (src/platform/ui/x.h is in platform_ui's folder
#     and in platform's); the including file's library must link each of
#     them. A folder says where a header belongs, so a header its users'
#     library does not link never sits in it, not even in a library of its
#     own nested there.
#   - `class X;` in a header: a class defined in another library's folder
#     must be one the declaring library links, so that an interface never
#     names a type of a library above it.
# Each library's level (1 + the highest level of what it links) is printed
# with each fault. Prints every fault with its file and line; exit 1 when
# there is one.
#   scripts/check-layers.sh [repository root]
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

declare -A lib_of_dir lib_of_file deps_of level_of reach_of
libs=()

# The targets of each folder with a CMakeLists.txt and what they link. A
# folder's library is its `fv_library` (or its first `add_library`); a file an
# `add_library` or `add_executable` names belongs to that target (src/app/main.cpp
# is the program's, not the wiring's).
while IFS= read -r cmake; do
    dir=${cmake#src/}
    dir=${dir%/CMakeLists.txt}
    while IFS= read -r statement; do
        command=${statement%%(*}
        read -r -a words <<<"${statement#*(}"
        name=${words[0]}
        if [ -z "${deps_of[$name]+x}" ]; then
            deps_of[$name]=""
            libs+=("$name")
        fi
        case $command in
        fv_library | add_library)
            [ -n "${lib_of_dir[$dir]+x}" ] || lib_of_dir[$dir]=$name
            ;;
        esac
        for word in "${words[@]:1}"; do
            case $word in
            DEPS | PUBLIC | PRIVATE | INTERFACE | STATIC | OBJECT | SHARED) ;;
            *.cpp | *.h) lib_of_file[$dir/$word]=$name ;;
            *) [ "$command" = add_executable ] || deps_of[$name]+=" $word" ;;
            esac
        done
    done < <(grep -v '^[[:space:]]*#' "$cmake" | tr '\n' ' ' |
        grep -oE '\b(fv_library|add_library|add_executable|target_link_libraries)\([^)]*')
done < <(find src -name CMakeLists.txt | sort)

is_lib() { [ -n "${deps_of[$1]+x}" ]; }

# Everything a library links, itself included, and its level; both cached.
walk() {
    local name=$1
    [ -n "${reach_of[$name]+x}" ] && return
    local dep all=" $name " highest=0
    for dep in ${deps_of[$name]}; do
        is_lib "$dep" || continue
        walk "$dep"
        all+="${reach_of[$dep]} "
        [ "${level_of[$dep]}" -gt "$highest" ] && highest=${level_of[$dep]}
    done
    reach_of[$name]=" $(tr ' ' '\n' <<<"$all" | sort -u | tr '\n' ' ') "
    level_of[$name]=$((highest + 1))
}
for name in "${libs[@]}"; do
    walk "$name"
done

# The libraries whose folders hold a path below src/, deepest first (src/x/y/z.h
# is in the folders of x/y and x), in REPLY; the first one is the path's own.
owners_of() {
    local d=${1%/*}
    REPLY=""
    while [ -n "$d" ] && [ "$d" != "$1" ]; do
        [ -n "${lib_of_dir[$d]+x}" ] && REPLY+="${lib_of_dir[$d]} "
        [[ $d == */* ]] || break
        d=${d%/*}
    done
}
lib_of_path() {
    if [ -n "${lib_of_file[$1]+x}" ]; then
        REPLY=${lib_of_file[$1]}
        return
    fi
    owners_of "$1"
    REPLY=${REPLY%% *}
}

faults=0
checked=0
report() {
    echo "$1"
    faults=$((faults + 1))
}

# Includes. A header of the program is written by its path from src/ in
# quotes: one written in angle brackets, or by a path from the including
# file's folder, is the same header to the compiler, so it is resolved as the
# compiler does, checked as any other, and reported for its spelling (the
# text checks of the write sides look for the one spelling).
# REPLY: `path` with its "." and ".." parts taken out (no fork: thousands of includes).
normalized() {
    local part parts=()
    IFS=/ read -ra split <<< "$1"
    for part in "${split[@]}"; do
        case $part in
        '' | .) ;;
        ..) [ ${#parts[@]} -gt 0 ] && unset 'parts[${#parts[@]}-1]' ;;
        *) parts+=("$part") ;;
        esac
    done
    REPLY=$(IFS=/; echo "${parts[*]}")
}

while IFS=: read -r file line text; do
    [[ $text =~ include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
    quoted=${BASH_REMATCH[1]}
    header=${BASH_REMATCH[2]}
    if [ "$quoted" = '"' ] && [ -e "${file%/*}/$header" ]; then
        [[ $header == *.moc ]] && continue
        normalized "${file%/*}/$header"
        beside=${REPLY#src/}
        report "$file:$line: includes $header by a path from its own folder; write it as \"$beside\""
        header=$beside
    elif [ "$quoted" = '<' ] && [ -e "src/$header" ]; then
        report "$file:$line: includes the program's header $header in angle brackets; write it as \"$header\""
    fi
    [ -e "src/$header" ] || continue
    rel=${file#src/}
    lib_of_path "$rel"
    mine=$REPLY
    [ -n "$mine" ] || continue
    checked=$((checked + 1))
    owners_of "$header"
    for owner in $REPLY; do
        [[ ${reach_of[$mine]} == *" $owner "* ]] && continue
        report "$file:$line: $mine (level ${level_of[$mine]}) includes $header from the folder of $owner (level ${level_of[$owner]}), which it does not link"
    done
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' --include='*.h' --include='*.cpp' src)

# Where each class of ours is defined (the first header that defines it).
declare -A lib_of_class
while IFS=: read -r file text; do
    [[ $text =~ ^(class|struct)[[:space:]]+([A-Za-z_][A-Za-z0-9_]*) ]] || continue
    class=${BASH_REMATCH[2]}
    [ -n "${lib_of_class[$class]+x}" ] && continue
    lib_of_path "${file#src/}"
    lib_of_class[$class]=$REPLY
done < <(grep -rHE '^(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*([[:space:]]+final)?[[:space:]]*(:[^:]|\{|$)' --include='*.h' src)

# Forward declarations in headers.
while IFS=: read -r file line text; do
    [[ $text =~ (class|struct)[[:space:]]+([A-Za-z_][A-Za-z0-9_]*)\; ]] || continue
    class=${BASH_REMATCH[2]}
    owner=${lib_of_class[$class]:-}
    [ -n "$owner" ] || continue
    lib_of_path "${file#src/}"
    mine=$REPLY
    [ -n "$mine" ] || continue
    checked=$((checked + 1))
    [[ ${reach_of[$mine]} == *" $owner "* ]] && continue
    report "$file:$line: $mine (level ${level_of[$mine]}) names $class of $owner (level ${level_of[$owner]}), which it does not link"
done < <(grep -rnE '^[[:space:]]*(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*;' --include='*.h' src)

echo "check-layers: ${#libs[@]} libraries, $checked includes and declarations checked, $faults reach above their library"
[ "$faults" -eq 0 ]
