#!/usr/bin/env bash
# Creates .venv in the checkout with CPython 3.14 and requirements-dev.txt.
# Idempotent: when the venv exists and the requirements have not changed since
# the last successful install, it only checks and returns.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
venv="$root/.venv"
reqs="$root/requirements-dev.txt"
stamp="$venv/.requirements.sha256"
want=$(sha256sum "$reqs" | cut -d' ' -f1)

if [ -x "$venv/bin/python" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] &&
  "$venv/bin/python" -c 'import sys; sys.exit(sys.version_info[:2] != (3, 14))' 2>/dev/null; then
  exit 0
fi

python=$("$root/tools/provision-python.sh")
prefix=$("$python" -c 'import sys; print(sys.base_prefix)')
if [ ! -x "$venv/bin/python" ]; then
  echo "setup-venv: creating $venv with $python" >&2
  # --without-pip: ensurepip of a private prefix can look in the system's wheel
  # folder; pip is installed below from the interpreter's own wheel instead.
  "$python" -m venv --without-pip "$venv"
fi
if ! "$venv/bin/python" -m pip --version >/dev/null 2>&1; then
  wheel=$(ls "$prefix"/share/python-wheels/pip-*.whl 2>/dev/null | head -n1 || true)
  if [ -n "$wheel" ]; then
    "$venv/bin/python" "$wheel/pip" install -q --no-index "$wheel"
  else
    "$venv/bin/python" -m ensurepip -q
  fi
fi
"$venv/bin/python" -m pip install -q --disable-pip-version-check -r "$reqs"
echo "$want" >"$stamp"
