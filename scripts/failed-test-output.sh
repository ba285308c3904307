#!/usr/bin/env bash
# After a failed ctest run: the end of each failed test's output once more,
# at the end of the log, where a reader that only sees the log's tail (CI)
# still finds why it failed. Run in the build folder.
set -u
failed=Testing/Temporary/LastTestsFailed.log
log=Testing/Temporary/LastTest.log
[ -f "$failed" ] && [ -f "$log" ] || exit 0
shown=0
while IFS=: read -r number name; do
    [ "$shown" -lt 5 ] || { echo "(further failed tests: see above)"; break; }
    shown=$((shown + 1))
    echo "==== the end of ${name}'s output ===="
    awk -v head="^${number}/[0-9]+ Test: " '
        $0 ~ head { inside = 1; n = 0; next }
        inside && /^<end of output>$/ { exit }
        inside { lines[n++ % 80] = $0 }
        END { for (i = (n > 80 ? n - 80 : 0); i < n; ++i) print lines[i % 80] }
    ' "$log"
done < "$failed"
