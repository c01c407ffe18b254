# The API pages are generated from the stubs during `make docs` (api/) and
# are not examples of their own.
collect_ignore_glob = ["api/*", "_build/*"]
