#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
# Idempotent: does nothing (not even an apt-get update) when everything is present.
set -euo pipefail

PACKAGES=(
  # build tools
  cmake ninja-build g++ ccache pkg-config lld
  # the format check of changed lines (clang-format 14 and clang-format-diff)
  clang-format
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools qttools5-dev
  libqt5sql5-sqlite libqt5sql5-mysql libqt5serialport5-dev libqt5websockets5-dev
  libqt5webchannel5-dev qtconnectivity5-dev qtmultimedia5-dev libqt5svg5-dev
  # other libraries
  libssl-dev libqrcodegencpp-dev libzint-dev libxlsxwriter-dev libcurl4-openssl-dev
  # compressed WebSocket messages are unpacked with zlib's streaming interface
  zlib1g-dev
  # the access statistics register a square root on SQLite connections that lack one
  libsqlite3-dev
  # the test database server, a virtual screen for screenshots, and unzip to read back
  # exported workbooks in tests
  mariadb-server mariadb-client xvfb xauth unzip
  # places a window the program opens on its own over the virtual screen for its picture
  xdotool
  # two window managers the windows are tried under on the virtual screen, and xprop to
  # see that one has taken it
  openbox icewm x11-utils
  poppler-utils zbar-tools
  # the fake tax service checks enveloped XML signatures with it
  xmlsec1
  # the icons are drawn from this theme at build time
  breeze-icon-theme
  # the tests run in the installations' time zone (Europe/Podgorica)
  tzdata
  libxml2-utils  # xmllint: the e-fiscal requests are checked against the tax service's schema
  python3-aiosmtpd  # a real mail server for the mail sender's tests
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

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# The packaged server would start at boot on a real machine; the tests start their own.
