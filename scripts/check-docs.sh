#!/usr/bin/env bash
# Checks that what docs/*.md and README.md name in backticks still exists, so a
# page cannot go on pointing at code that moved or went:
#   - a path (`src/mainwindow/ShownDocument.h`, `datastore/OutputRecords`,
#     `tests/storechild/`) whose first part is a folder of the repository or a
#     library folder of src/ must name a file or folder, with or without its
#     .h/.cpp/.mjs ending;
#   - `Class::member` (also `Class::member()`, `a::b::c`) must name a class or
#     namespace of the code and a member of that name in a file that names it;
#   - a file named right before a function (`src/x/y.cpp` `Class::member`, as
#     the "decided in" statements name them) must hold that function.
# Other backticked text (commands, file names of the data folder, texts) is
# not checked. Prints each name that is gone with its page and line; exit 1
# when there is one.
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

# Files that name a qualifier as a class, struct, enum or namespace, or define a
# member of it (Qualifier::), cached per qualifier.
declare -A owner_files
files_of() {
    local q=$1
    if [ -z "${owner_files[$q]+x}" ]; then
        owner_files[$q]=$(grep -rlE "(class|struct|namespace|enum class|enum|using) +$q\b|\b$q::" \
            --include='*.h' --include='*.cpp' --include='*.mjs' "${code_dirs[@]}" 2>/dev/null | tr '\n' ' ')
    fi
    printf '%s' "${owner_files[$q]}"
}

member_exists() {
    local name=$1
    name=${name%%(*}
    local qualifier=${name%::*}
    local member=${name##*::}
    member=${member#\~}
    local outer=${qualifier%%::*}
    local inner=${qualifier##*::}
    local files
    files=$(files_of "$inner")
    [ -n "$files" ] || files=$(files_of "$outer")
    [ -n "$files" ] || return 1
    # shellcheck disable=SC2086
    grep -qw -- "$member" $files
}

missing=0
checked=0
pages=(docs/*.md README.md)
for page in "${pages[@]}"; do
    while IFS=: read -r line text; do
        name=${text#\`}
        name=${name%\`}
        if [[ $name =~ ^[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)+(\(\))?$ ]]; then
            # Qt's own classes and CMake targets are not ours to check.
            [[ ${name%%::*} =~ ^(Qt[0-9]*|Q[A-Z][a-z][A-Za-z]*)$ ]] && continue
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
        function=${function##*::}
        checked=$((checked + 1))
        if ! grep -qw -- "$function" "$file" 2>/dev/null; then
            echo "$page:$line: \`$file\` holds no \`$function\`"
            missing=$((missing + 1))
        fi
    done < <(grep -noE '`(src|tests|fuzz|scripts)/[^` ]+\.(cpp|h|mjs|sh)` `[^`]+`' "$page")
done

echo "check-docs: $checked names checked in ${#pages[@]} pages, $missing gone"
[ "$missing" -eq 0 ]
