#!/bin/sh
# Later Neovims than the system's, from other Debian suites, for the editor
# tests: a suite's neovim and the packages it needs are downloaded with apt
# (signatures checked) and unpacked into DIR/SUITE, never installed; then
# DIR/SUITE/nvim runs it through the suite's own dynamic loader, libraries
# and runtime files, since its C library is newer than the system's. A
# suite already unpacked and working is kept.
#
#   later_neovim.sh DIR [SUITE...]   (default: trixie forky, the suites that
#                                     tests/lsp/CMakeLists.txt tests on)
set -eu
dir=$1
shift
[ $# -gt 0 ] || set -- trixie forky
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

unpack() {
  suite=$1
  top=$dir/$suite
  rm -rf "$top"
  mkdir -p "$top/parts" "$top/lists/partial" "$top/cache/archives/partial" "$top/debs" "$top/root"
  : >"$top/status"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $suite main" \
    >"$top/sources.list"
  # apt on private lists, cache and an empty package status: nothing of the
  # system's apt or dpkg state is read as installed or written.
  set -- -qq -o Dir::Etc::sourcelist="$top/sources.list" -o Dir::Etc::sourceparts="$top/parts" \
    -o Dir::Etc::preferencesparts="$top/parts" -o Dir::State::Lists="$top/lists" \
    -o Dir::Cache="$top/cache" -o Dir::State::status="$top/status" -o APT::Sandbox::User=root
  apt-get "$@" update
  # Every package neovim needs, down to the C library, by name; a virtual
  # package (<name>) is provided by one of the real ones listed.
  packages=$(apt-cache "$@" depends --recurse --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances neovim | grep -v '^[ <]')
  (cd "$top/debs" && apt-get "$@" download $packages)
  for deb in "$top"/debs/*.deb; do dpkg-deb -x "$deb" "$top/root"; done
  ls "$top/debs" >"$top/packages"
  rm -rf "$top/debs" "$top/cache" "$top/lists" "$top/parts"

  root=$top/root
  loader=$(find "$root" -name 'ld-linux-x86-64.so.2' | head -n 1)
  [ -n "$loader" ] || { echo "no dynamic loader in $suite's libc6"; exit 1; }
  # Neovim takes its parsers from ../lib/nvim beside its program, which is
  # the loader when run through it: a copy of the loader beside nvim.
  cp "$loader" "$root/usr/bin/ld-linux-x86-64.so.2"
  cat >"$top/nvim" <<EOF
#!/bin/sh
# Neovim of Debian $suite, unpacked by later_neovim.sh.
VIMRUNTIME=$root/usr/share/nvim/runtime
export VIMRUNTIME
exec $root/usr/bin/ld-linux-x86-64.so.2 --library-path $root/usr/lib/x86_64-linux-gnu:$root/lib/x86_64-linux-gnu $root/usr/bin/nvim "\$@"
EOF
  chmod +x "$top/nvim"
}

starts() { [ -x "$1" ] && "$1" --headless -u NONE -i NONE -n +q >/dev/null 2>&1; }

for suite in "$@"; do
  nvim=$dir/$suite/nvim
  if ! starts "$nvim"; then
    unpack "$suite"
    starts "$nvim" || { echo "$suite's Neovim does not start"; exit 1; }
  fi
  printf '%s: ' "$suite"
  "$nvim" --version | head -n 1
done
