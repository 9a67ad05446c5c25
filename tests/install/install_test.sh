#!/usr/bin/env bash
# An install into a fresh prefix holds the program and its manual page and
# nothing else, and the installed program corrects the bundled example.
set -euo pipefail
build_dir=$1 source_dir=$2
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build_dir" --prefix "$prefix" > /dev/null
installed=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
expected="./bin/holvane ./share/man/man1/holvane.1 "
if [ "$installed" != "$expected" ]; then
  echo "installed: $installed"
  echo "expected:  $expected"
  exit 1
fi

cp "$source_dir/examples/night-sky.txt" "$source_dir/examples/holvaneconfig.txt" "$work/"
cd "$work"
"$prefix/bin/holvane" night-sky.txt < /dev/null > stdout
grep -qx "'night-sky_cor.txt'-file successfully written, finishing." stdout
grep -q '^Suppression 450nm/600nm: ' stdout
# Header block, the four comments, and one line per data line.
data_lines=$(grep -c '^[0-9]' night-sky.txt)
[ "$(grep -c $'^[0-9]*\t[-0-9.]*e[-+][0-9]*$' night-sky_cor.txt)" -eq "$data_lines" ]
[ "$(wc -l < night-sky_cor.txt)" -eq $((14 + 4 + data_lines)) ]
echo "install: ok"
