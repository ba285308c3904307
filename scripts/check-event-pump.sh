#!/usr/bin/env bash
# Every place of the program that lets pending events run goes through
# platform::EventPump, which keeps what the user does from reaching a window
# while a run goes. Prints each line that pumps events on its own (a direct
# processEvents, an event loop run with flags of its own); exit 1 when there is one.
#   scripts/check-event-pump.sh [repository root]
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

found=$(grep -rnE --include='*.h' --include='*.cpp' \
    -e 'processEvents' \
    -e '\b[A-Za-z_]*[Ll]oop(\.|->)exec\(' \
    -e 'QEventLoop::(AllEvents|ExcludeUserInputEvents|ExcludeSocketNotifiers|WaitForMoreEvents)' \
    src | grep -v -e '^src/platform/EventPump\.\(h\|cpp\):')
count=0
[ -n "$found" ] && count=$(printf '%s\n' "$found" | wc -l)
[ -n "$found" ] && printf '%s\n' "$found"
echo "check-event-pump: $count places pump events outside platform::EventPump"
[ "$count" -eq 0 ]
