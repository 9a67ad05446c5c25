#!/usr/bin/env bash
# The Debian package: cpack makes holvane_<version>_<architecture>.deb with
# its dependencies declared; unpacked into a scratch root it holds the
# program, its manual page, the README, copyright and changelog, and the
# example (and the web page, where the web build has made it), lintian finds
# nothing to warn of, and the program there corrects the example exactly as
# the program built here does.
# Arguments: build folder, the web page.
set -euo pipefail
build_dir=$1 page=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build_dir/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/holvane_*_*.deb)
[ "$(echo "$deb" | wc -l)" = 1 ] || { echo "not one package: $deb"; exit 1; }
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "holvane_${version}_${arch}.deb" ] || { echo "named $(basename "$deb")"; exit 1; }
[ "$(dpkg-deb -f "$deb" Package)" = holvane ] || { echo "package $(dpkg-deb -f "$deb" Package)"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  case "$depends" in *"$library"*) ;; *) echo "no $library in Depends: $depends"; exit 1 ;; esac
done

root="$out/root"
dpkg-deb -x "$deb" "$root"
expected="./usr/bin/holvane ./usr/share/doc/holvane/README.md ./usr/share/doc/holvane/changelog.gz"
expected+=" ./usr/share/doc/holvane/copyright ./usr/share/doc/holvane/examples/holvaneconfig.txt"
expected+=" ./usr/share/doc/holvane/examples/night-sky.txt"
[ -f "$page" ] && expected+=" ./usr/share/holvane/holvane.html"
expected+=" ./usr/share/man/man1/holvane.1.gz "
found=$(cd "$root" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
if [ "$found" != "$expected" ]; then
  echo "the package holds: $found"
  echo "expected:          $expected"
  exit 1
fi

# The copyright file carries the notice of the page's plotting library.
grep -q "Copyright: 2022 Leon Sorokin" "$root/usr/share/doc/holvane/copyright" ||
  { echo "no notice of uPlot in the copyright file"; exit 1; }

# No folder without a file in it (the page's, where it is not built).
empty=$(cd "$root" && find . -type d -empty)
[ -z "$empty" ] || { echo "empty folders: $empty"; exit 1; }

# Debian's own checks: no error and no warning.
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' > "$out/lintian" || true
  if grep -q '^[EW]: ' "$out/lintian"; then
    cat "$out/lintian"
    exit 1
  fi
fi

# The installed program on the installed example, against the built one.
for side in installed built; do
  mkdir "$out/$side"
  cp "$root"/usr/share/doc/holvane/examples/* "$out/$side"
done
(cd "$out/installed" && "$root/usr/bin/holvane" night-sky.txt >stdout 2>stderr </dev/null)
(cd "$out/built" && "$build_dir/holvane" night-sky.txt >stdout 2>stderr </dev/null)
for file in night-sky_cor.txt stdout stderr; do
  cmp "$out/installed/$file" "$out/built/$file" || { echo "the installed program's $file differs"; exit 1; }
done
echo "deb: $(basename "$deb") installs and corrects the example"
