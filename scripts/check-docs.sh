#!/usr/bin/env bash
# Checks that what docs/*.md and README.md name in backticks is there in the
# code as named, so a page cannot go on pointing at code that moved or went:
#   - a path (`src/mainwindow/ShownDocument.h`, `datastore/OutputRecords`,
#     `tests/storechild/`) whose first part is a folder of the repository or a
#     library folder of src/ must name a file or folder, with or without its
#     .h/.cpp/.mjs ending;
#   - `Class::member` (also `Class::member()`, `a::b::c`) must be declared or
#     defined in that class, struct, enum or namespace (the last qualifier): a
#     member of another class, a word in a comment or a string, or a call does
#     not count;
#   - a file named right before a function (`src/x/y.cpp` `Class::member`, as
#     the "decided in" statements name them) must define that function (of
#     that class, when the name is qualified), not only call or declare it.
# The code's declarations come from scripts/cpp-definitions.awk. Other
# backticked text (commands, file names of the data folder, texts) is not
# checked. Prints each name that is gone with its page and line; exit 1 when
# there is one.
#   scripts/check-docs.sh [repository root]
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

code_dirs=(src tests fuzz bench demo manual testserver)
top_dirs=" src tests docs scripts fuzz bench demo manual testserver cmake .github "
lib_dirs=" $(cd src && ls -d */ | tr -d / | tr '\n' ' ') "

path_exists() {
    local p=${1%/}
    local base
    for base in "" "src/"; do
        for ext in "" .h .cpp .mjs .md .sh .py .txt; do
            [ -e "$base$p$ext" ] && return 0
        done
    done
    return 1
}

# What the code declares and defines: "scope::name" and "file|scope::name" of
# each function defined there.
declare -A declared defined_in
while IFS='|' read -r file scope name kind; do
    [ -n "$scope" ] && declared["$scope::$name"]=1
    # A header is where a function's contract is: its declaration counts there.
    if [ "$kind" = def ] || [[ $file == *.h ]]; then
        defined_in["$file|$scope::$name"]=1
        defined_in["$file|$name"]=1
    fi
done < <(find "${code_dirs[@]}" \( -name '*.h' -o -name '*.cpp' -o -name '*.mjs' \) -print0 2>/dev/null \
    | xargs -0 awk -f "$root/scripts/cpp-definitions.awk")

member_exists() {
    local name=${1%%(*}
    local qualifier=${name%::*}
    local member=${name##*::}
    member=${member#\~}
    [ -n "${declared["${qualifier##*::}::$member"]+x}" ]
}

missing=0
checked=0
pages=(docs/*.md README.md)
for page in "${pages[@]}"; do
    while IFS=: read -r line text; do
        name=${text#\`}
        name=${name%\`}
        if [[ $name =~ ^[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)+(\(\))?$ ]]; then
            # Qt's, poppler's and the standard library's names and CMake
            # targets are not ours to check.
            [[ ${name%%::*} =~ ^(Qt[0-9]*|Q[A-Z][A-Za-z]*|std|Poppler|Document)$ ]] && continue
            checked=$((checked + 1))
            if ! member_exists "$name"; then
                echo "$page:$line: \`$name\` names no member of the code"
                missing=$((missing + 1))
            fi
        elif [[ $name =~ ^\.?[A-Za-z0-9_-]+(/[A-Za-z0-9_.-]+)+/?$ ]]; then
            first=${name%%/*}
            [[ $top_dirs == *" $first "* || $lib_dirs == *" $first "* ]] || continue
            checked=$((checked + 1))
            if ! path_exists "$name"; then
                echo "$page:$line: \`$name\` names no file or folder"
                missing=$((missing + 1))
            fi
        fi
    done < <(grep -noE '`[^`]+`' "$page")
    # "decided in `file` `function`": the file holds the function.
    while IFS=: read -r line text; do
        file=${text%%\`\ \`*}
        file=${file#\`}
        function=${text##*\`\ \`}
        function=${function%\`}
        function=${function%%(*}
        [[ $function == *::* ]] && function="${function%::*}" && function="${function##*::}::${text##*::}" && function=${function%\`} && function=${function%%(*}
        checked=$((checked + 1))
        if [ -z "${defined_in["$file|$function"]+x}" ]; then
            echo "$page:$line: \`$file\` defines no \`$function\`"
            missing=$((missing + 1))
        fi
    done < <(grep -noE '`(src|tests|fuzz|scripts)/[^` ]+\.(cpp|h|mjs|sh)` `[^`]+`' "$page")
done

echo "check-docs: $checked names checked in ${#pages[@]} pages, $missing gone"
[ "$missing" -eq 0 ]
