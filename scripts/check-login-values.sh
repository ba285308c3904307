#!/usr/bin/env bash
# The values that gate money and trust are read everywhere and written by one
# writer each: the login name, the login time and the customer number (write
# side server/LoginValuesWrite.h, setters of LoginState), the account's
# status, the chosen printer and the forms server's address (write side
# datastore/ServerAddressWrite.h). Prints each file or line that writes one
# elsewhere; exit 1 when there is one.
#   scripts/check-login-values.sh [repository root]
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

found=""
# Program files that match `pattern` (grep -E) without being one of the
# writers (grep -E patterns of their paths). A write side is looked for where
# it is included, however the include is written (in quotes or angle
# brackets, by its path from src/ or from the including file's folder); a
# setter where it is called (*.cpp: headers name setters in their comments).
only_in() {
    local files=$1 pattern=$2
    shift 2
    local allowed hits
    allowed=$(printf '%s|' "$@")
    if [ "$files" = includes ]; then
        hits=$(grep -rlE --include='*.h' --include='*.cpp' -e "#[[:space:]]*include[[:space:]]*[\"<]([^\">]*/)?$pattern[\">]" src)
    else
        hits=$(grep -rlE --include='*.cpp' -e "$pattern" src)
    fi
    hits=$(printf '%s' "$hits" | grep -vE "${allowed%|}")
    [ -n "$hits" ] && found+="$hits (writes: $pattern)"$'\n'
}

only_in includes 'server/LoginValuesWrite\.h' '^src/server/' '^src/clientui/LoginState\.cpp$'
only_in includes 'datastore/ServerAddressWrite\.h' '^src/datastore/SystemDataFile\.cpp$' \
    '^src/datastore/modFileOperationsPart2\.cpp$'
only_in calls 'ProgramPrinter::SelectPrinter' '^src/startup/ProgramPrinter' '^src/pdfengine/frmPrint\.cpp$'
only_in calls 'LoginState::SetAccountStatus|g_accountStatus' '^src/clientui/LoginState' \
    '^src/clientui/frmLogin\.cpp$' '^src/mainwindow/mdfMain\.cpp$'
only_in calls 'LoginState::RenewLoginTime' '^src/clientui/LoginState' '^src/clientui/frmLogin\.cpp$'
only_in calls 'LoginState::SetCustomerNumber' '^src/clientui/LoginState' '^src/clientui/frmAnmeldung\.cpp$' \
    '^src/clientui/frmSelectVerlage\.cpp$'

# Each value is declared once, read-only; no cast takes the const away.
declared=$(grep -rnE --include='*.h' --include='*.cpp' \
    '(extern|const_cast<)[^;]*\b(CurrentAccountStatus|LoginUserName|SelectedPrinter|LoginTime|CustomerNumber|ServerAddress)\b' src |
    grep -v -e 'extern const qint32& CurrentAccountStatus;' -e 'extern const QString& LoginUserName;' \
        -e 'extern const QString& SelectedPrinter;' -e 'extern const QDateTime& LoginTime;' \
        -e 'extern const qint32& CustomerNumber;' -e 'extern const QString& ServerAddress;')
[ -n "$declared" ] && found+="$declared"$'\n'

if [ -n "$found" ]; then
    printf '%s' "$found"
    echo "check-login-values: a gate of money or trust is written outside its one writer"
    exit 1
fi
echo "check-login-values: every gate has its one writer"
