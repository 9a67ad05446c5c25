#!/usr/bin/env bash
# An install into a fresh prefix holds exactly the files listed here (the
# web page too, where the web build has made it) and no empty folder, and
# the installed program corrects the installed example.
# Arguments: build folder, source folder, the web page, the system built
# for (Linux, Windows, ...) and the command that runs its programs here, if
# any (Wine).
set -euo pipefail
build_dir=$1 source_dir=$2 page=$3 system=$4
shift 4
runner=("$@")
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

if [ "$system" = Windows ]; then
  program=holvane.exe
  examples=.
  expected="./README.txt ./holvane.exe ./holvaneconfig.txt ./night-sky.txt "
  [ -f "$page" ] && expected="./README.txt ./holvane.exe ./holvane.html ./holvaneconfig.txt ./night-sky.txt ./uPlot-LICENSE.txt "
else
  program=bin/holvane
  examples=share/doc/holvane/examples
  expected="./bin/holvane ./share/doc/holvane/README.md ./share/doc/holvane/changelog.gz"
  expected+=" ./share/doc/holvane/copyright ./share/doc/holvane/examples/holvaneconfig.txt"
  expected+=" ./share/doc/holvane/examples/night-sky.txt"
  [ -f "$page" ] && expected+=" ./share/holvane/holvane.html"
  expected+=" ./share/man/man1/holvane.1.gz "
fi

# An install writes its list of files into the build folder, which an
# earlier "sudo cmake --install" may have left to root: this one lists them
# in a folder of its own instead.
sed "s|file(WRITE \"$build_dir/|file(WRITE \"$work/|" "$build_dir/cmake_install.cmake" > "$work/cmake_install.cmake"
cmake -DCMAKE_INSTALL_PREFIX="$prefix" -P "$work/cmake_install.cmake" > /dev/null
installed=$(cd "$prefix" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
if [ "$installed" != "$expected" ]; then
  echo "installed: $installed"
  echo "expected:  $expected"
  exit 1
fi

empty=$(cd "$prefix" && find . -type d -empty)
[ -z "$empty" ] || { echo "empty folders installed: $empty"; exit 1; }

# The installed example, as a new user would try it.
cp "$prefix/$examples/night-sky.txt" "$prefix/$examples/holvaneconfig.txt" "$work/"
cmp "$work/night-sky.txt" "$source_dir/examples/night-sky.txt"
cd "$work"
# Compared as text: a Windows program writes CRLF line breaks.
"${runner[@]}" "$prefix/$program" night-sky.txt < /dev/null 2> /dev/null | tr -d '\r' > stdout
tr -d '\r' < night-sky_cor.txt > corrected
grep -qx "'night-sky_cor.txt'-file successfully written, finishing." stdout
grep -q '^Suppression 450nm/600nm: ' stdout
# Header block, the four comments, and one line per data line.
data_lines=$(grep -c '^[0-9]' night-sky.txt)
[ "$(grep -c $'^[0-9]*\t[-0-9.]*e[-+][0-9]*$' corrected)" -eq "$data_lines" ]
[ "$(wc -l < corrected)" -eq $((14 + 4 + data_lines)) ]
echo "install: ok"
