#!/usr/bin/env bash
# Screenshots of the built documentation as a reader's browser shows it:
# the home page, a guide page and an API page, at 1280x900.
# Usage: tools/docs-screenshots.sh HTML_DIR OUT_DIR
set -euo pipefail
html=$(cd "$1" && pwd)
out=$2
mkdir -p "$out"
browser=$("$(dirname "$0")/install-chromium.sh")

shoot() {  # page (relative to HTML_DIR), picture name, window height
  # --no-sandbox: the sandbox refuses to start as root (containers, CI).
  "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --window-size="1280,$3" --screenshot="$out/$2.png" "file://$html/$1" >/dev/null 2>&1
  echo "$out/$2.png"
}

shoot index.html home 900
shoot guide/containers.html guide-containers 900
shoot api/_Tavlex/index.html api-tavlex 900
shoot api/_Tavlex/linalg/index.html api-linalg 900
shoot performance.html performance 900
shoot index.html home-tall 2400
