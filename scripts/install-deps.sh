#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the application and the tests need; skips what is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-window
  qml6-module-qtquick-layouts qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qtquick-shapes
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel qml6-module-qttest qml6-module-qt-labs-lottieqt qml6-module-qtcharts
  qml6-module-qtquick-pdf qml6-module-qtmultimedia qml6-module-qtqml
  qt6-charts-dev qt6-pdf-dev qt6-multimedia-dev qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite
  qt6-qpa-plugins libqt6svg6
  qcoro-qt6-dev nlohmann-json3-dev libxlsxwriter-dev libphonenumber-dev libpcre2-dev
  libsimdjson-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps libxcb1-dev fonts-material-design-icons-iconfont fonts-noto-core fonts-roboto-unhinted
  # the Windows host: MinGW cross compiler, GoogleTest sources to cross-build, Wine to run the tests
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 googletest wine wine64
  # the Windows program: the posix MinGW compilers, Qt's shader tools on the build side, ICU's package tools (the
  # package's ICU data is cut to what it uses), and for its smoke test Xvfb and a keyboard driver for the X display
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix qt6-shadertools-dev qt6-shader-baker icu-devtools
  xdotool imagemagick
  # the accessibility test: a session bus and at-spi2-core's accessibility bus
  dbus dbus-daemon at-spi2-core
)
# npm comes with nodejs where node is from elsewhere; Debian's own npm only when none is present
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

# One query for all of them (a query per package takes seconds).
# dpkg-query fails when a package is unknown to it, which is what a fresh machine is for.
installed=" $({ dpkg-query -W -f='${Package}:${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  sed -n 's/:install ok installed$//p' | tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
