#!/usr/bin/env bash
# Every word of the texts the program shows (its string literals and the manual)
# is a word hunspell's German or English dictionary knows (the program log's
# lines are English), or is listed in scripts/words-kept.txt:
# texts kept exactly as given, names, technical terms and English lines of the
# program log. A new misspelling fails here with the files that hold it.
#   check-words.sh [SOURCE_DIR]
set -euo pipefail
export LC_ALL=C.UTF-8
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
if ! command -v hunspell >/dev/null || [ ! -f /usr/share/hunspell/de_DE.dic ] || [ ! -f /usr/share/hunspell/en_US.dic ]; then
  echo "hunspell with the German and English dictionaries is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
kept="$root/scripts/words-kept.txt"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The string literals of the program's code, escapes as blanks, one per line,
# each with its file; then the manual's text without its markup.
{
  grep -rHoP '"(?:[^"\\\n]|\\.)*"' src --include=*.cpp --include=*.h \
    | sed -E 's/\\u[0-9a-fA-F]{4}/ /g; s/\\[rnt]/ /g; s/&//g'
  sed -E 's/<[^>]*>/ /g; s/&[a-z]+;/ /g; s/^/manual\/Handbuch.html:/' manual/Handbuch.html
} >"$work/texts"

# Words of four letters or more, in texts that read like the user's words (a
# blank between two words, or an umlaut); identifiers and paths stay out.
grep -P '[a-zäöüß]{3,} [A-Za-zÄÖÜäöüß]{3,}|[äöüÄÖÜß]' "$work/texts" >"$work/shown" || true
sed -E 's/^[^:]+://' "$work/shown" | grep -oP '[A-Za-zÄÖÜäöüß]+' | { grep -P '^[A-Za-zÄÖÜäöüß]{4,}$' || true; } | sort -u >"$work/words"

hunspell -d de_DE,en_US -i utf-8 -l <"$work/words" | sort -u >"$work/unknown"
{ grep -v -e '^#' -e '^$' "$kept" || true; } | sort -u >"$work/kept"
comm -23 "$work/unknown" "$work/kept" >"$work/new"

if [ -s "$work/new" ]; then
  echo "Words the spell checker does not know and words-kept.txt does not list:"
  while read -r w; do
    files="$(grep -P "(?<![A-Za-zÄÖÜäöüß])$w(?![A-Za-zÄÖÜäöüß])" "$work/shown" | cut -d: -f1 | sort -u | tr '\n' ' ')"
    echo "  $w  ($files)"
  done <"$work/new"
  exit 1
fi
echo "words: $(wc -l <"$work/words") checked, $(wc -l <"$work/unknown") kept as listed"
