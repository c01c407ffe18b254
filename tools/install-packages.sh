#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not
# installed yet (apt-get update && apt-get install, as root or through sudo).
# Idempotent: when all of them are there it only checks and returns, so the
# make targets call it every time. The toolchains outside the default build
# come this way: clang-14 (`make test-clang`), g++-aarch64-linux-gnu and
# qemu-user (`make cross-check`), and Debian's own cmake, which `make test`
# builds the C++ package with beside the pip one.
set -euo pipefail

log() { echo "install-packages: $*" >&2; }

missing=()
for package in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
log "installing ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
