#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Ferrovant needs.
# Idempotent: asks apt only for what is missing, and updates the package lists once.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config make
  # a faster linker than GNU ld for the many test programs
  lld
  # Qt 6: widgets, network, printing, the JavaScript engine of the viewer
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev libgl-dev
  # handing finished print jobs to the system's print system (CUPS's client library)
  libcups2-dev
  # PDF rendering and writing
  libpoppler-qt6-dev libqpdf-dev
  # reading the glyphs a form's embedded fonts hold
  libfreetype-dev
  # the issuers' logo pictures in every format the picture loader reads
  qt6-image-formats-plugins
  # DES for the data files, PBKDF2 for the login passwords
  nettle-dev
  # saved login passwords in the desktop keyring
  qtkeychain-qt6-dev
  # the test forms server (HTTPS on cpp-httplib), the loopback peer of the download
  # tests, and openssl for the test CA and the signed test form's throwaway certificate
  libcpp-httplib-dev libssl-dev openssl
  # the internal browser window, and NSS, the certificate store its engine checks
  # against (the tests' and the demo's CA join it)
  qt6-webengine-dev libnss3-dev
  # the layout check of changed lines (git clang-format)
  clang-format
  # the checks of what each call of src/ refers to: libclang and its Python
  # bindings for Debian's python3 (scripts/check-calls.py)
  python3-clang-14 libclang-14-dev
  # the spelling check of the texts the program shows
  hunspell hunspell-de-de hunspell-en-us
  # tests, benchmarks, fuzzing; Qt's platform headers give the headless screen a size in the tests
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev qt6-base-private-dev
  # fonts for the standard PDF fonts the viewer renders and the windows' texts
  fontconfig fonts-dejavu-core fonts-urw-base35
  # the font configuration read ahead at the start
  libfontconfig-dev
  # the fonts an ordinary desktop has: nothing the viewer writes may depend on them,
  # so the real-form tests run with them installed
  gsfonts fonts-noto-core fonts-noto-mono fonts-liberation2 fonts-droid-fallback
  # Qt's own German texts for the standard dialogs and context menus
  qt6-translations-l10n
  # the toolbar's pictures: freedesktop icon names, drawn from the desktop's theme or this one
  adwaita-icon-theme
  # opening addresses and handing messages to the desktop's mail program (xdg-open, xdg-email)
  xdg-utils
  # the run's hold once more on Wayland, under weston's headless compositor (ctest event_pump_wayland)
  weston qt6-wayland
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
