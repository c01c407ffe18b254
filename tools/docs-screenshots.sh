#!/usr/bin/env bash
# Screenshots of the built documentation as a reader's browser shows it, at
# 1280x900: the home page, the installation page, a guide page, API pages of
# the package and of the core, the performance page with its figure, the
# gallery of figures, the scaling-out page with its ensemble figure and the
# changes page.
# An offset in pixels shows the page from that height down (the page sits in
# a frame moved up by that much, since headless screenshots start at the top).
# Usage: tools/docs-screenshots.sh HTML_DIR OUT_DIR
set -euo pipefail
html=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
browser=$("$(dirname "$0")/install-chromium.sh")

shoot() {  # page (relative to HTML_DIR), picture name, [offset in pixels]
  local url="file://$html/$1" offset=${3:-0}
  if [ "$offset" -gt 0 ]; then
    printf '<html><body style="margin:0;overflow:hidden"><iframe src="%s" style="%s"></iframe></body></html>\n' \
      "$url" "position:absolute;border:0;left:0;top:-${offset}px;width:1280px;height:$((offset + 900))px" \
      >"$out/$2.html"
    url="file://$out/$2.html"
  fi
  # --no-sandbox: the sandbox refuses to start as root (containers, CI).
  "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --window-size=1280,900 --screenshot="$out/$2.png" "$url" >/dev/null 2>&1
  echo "$out/$2.png"
}

shoot index.html home
shoot installation.html installation
shoot getting-started.html getting-started
shoot guide/containers.html guide-containers
shoot guide/ode.html guide-ode-lower 1800
shoot api/tavlex/index.html api-package
shoot api/tavlex/linalg/index.html api-package-linalg
shoot api/_Tavlex/index.html api-tavlex
shoot api/_Tavlex/index.html api-matrix 1100
shoot api/_Tavlex/optim/index.html api-optim-lower 2600
shoot performance.html performance
shoot performance.html performance-lower 900
shoot performance.html performance-figure 5200
shoot cpp.html cpp
shoot examples.html gallery 900
shoot examples.html gallery-lower 2600
shoot examples.html gallery-ensemble 3400
shoot scaling-out.html scaling-out-figure 1150
shoot scaling-out.html scaling-out-cluster 2300
shoot changes.html changes
