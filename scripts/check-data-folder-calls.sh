#!/usr/bin/env bash
# Files of a data folder (one other users may share) are reached through one
# opener, platform::SafeFile, and folders through platform::Folders: by
# descriptor, never following a link nor waiting on a pipe. Prints each
# name-based file-system call (a QFile opened or removed by name, QDir
# listing, making, renaming or removing, QLockFile, stat, chmod, chown,
# open, fopen, ...) outside those two that scripts/data-folder-calls.txt
# does not list with its reason (each a call that names no data-folder
# path); exit 1 when there is one.
#   scripts/check-data-folder-calls.sh [repository root]
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
listed=scripts/data-folder-calls.txt

found=$(grep -rnE --include='*.h' --include='*.cpp' \
    -e '\bQFile [A-Za-z_]+\(' \
    -e '\bQFile::(remove|rename|copy|link|resize|setPermissions)\(' \
    -e '\bQLockFile\b' \
    -e '\bQDirIterator [A-Za-z_]+\(' \
    -e '\.(mkpath|mkdir|rmdir|rmpath|removeRecursively|entryInfoList|entryList)\(' \
    -e '\bQDir\(\)\.(rename|remove)\(' \
    -e '(^|[^A-Za-z0-9_:.>])::(stat|lstat|chmod|chown|unlink|rename|mkdir|rmdir|open|opendir|truncate|utimensat)\(' \
    -e '(std::(fopen|rename|remove)|(^|[^A-Za-z0-9_:.>])fopen)\(' \
    src | grep -vE '^src/platform/(SafeFile|Folders)\.cpp:' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*(//|\*|#include)')

# Each entry: file|text on the line|other|why.
unlisted=$(printf '%s\n' "$found" | awk -v listed="$listed" '
    BEGIN {
        FS = "|"
        while ((getline entry < listed) > 0) {
            if (entry ~ /^#/ || entry ~ /^[[:space:]]*$/)
                continue
            split(entry, part, "|")
            n++; file[n] = part[1]; text[n] = part[2]; kind[n] = part[3]; used[n] = 0
        }
    }
    NF == 0 { next }
    {
        line = $0
        split(line, head, ":")
        ok = 0
        for (i = 1; i <= n; i++)
            if (head[1] == file[i] && index(substr(line, length(head[1]) + length(head[2]) + 3), text[i]) > 0) {
                ok = 1; used[i] = 1
            }
        if (!ok)
            print line
    }
    END {
        for (i = 1; i <= n; i++) {
            if (!used[i])
                print "listed but not found (remove it from " listed "): " file[i] "|" text[i] > "/dev/stderr"
            # Only a call that names no data-folder path may be listed.
            if (kind[i] != "other")
                print "listed as \"" kind[i] "\", not \"other\": " file[i] "|" text[i]
        }
    }')
count=0
[ -n "$unlisted" ] && count=$(printf '%s\n' "$unlisted" | wc -l)
[ -n "$unlisted" ] && printf '%s\n' "$unlisted"
echo "check-data-folder-calls: $count name-based file-system calls outside the opener and not listed"
[ "$count" -eq 0 ]
