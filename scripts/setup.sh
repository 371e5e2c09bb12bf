#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the service need.
# Quick when everything is present: apt-get runs only for what dpkg lacks.
set -euo pipefail

packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-websockets-dev libqt6sql6-sqlite libqt6sql6-psql
  libpcre3-dev libexpat1-dev zlib1g-dev python3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  postgresql
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
