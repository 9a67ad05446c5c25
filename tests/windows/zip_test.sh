#!/usr/bin/env bash
# The Windows package as a user meets it: unzipped, it is one folder named
# after the package, holding the program, the example and a README.txt for
# Windows (CRLF line breaks); the README's first command, run in that
# folder, corrects the example.
# Arguments: the build folder, the web page (in the zip where the web build
# has made it) and the command that runs Windows programs here (Wine).
set -euo pipefail
build_dir=$1 page=$2
shift 2
runner=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build_dir/CPackConfig.cmake" -B "$work/package" > /dev/null
zips=("$work"/package/holvane-*-win64.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ]
name=$(basename "${zips[0]}" .zip)
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "${zips[0]}")
[ "$(ls "$work/unpacked")" = "$name" ]
folder="$work/unpacked/$name"
expected="README.txt holvane.exe holvaneconfig.txt night-sky.txt "
[ -f "$page" ] && expected="README.txt holvane.exe holvane.html holvaneconfig.txt night-sky.txt uPlot-LICENSE.txt "
[ "$(cd "$folder" && ls | LC_ALL=C sort | tr '\n' ' ')" = "$expected" ]
# The page's plotting library's notice goes with the page.
if [ -f "$page" ]; then
  grep -q "Copyright (c) 2022 Leon Sorokin" "$folder/uPlot-LICENSE.txt"
  grep -q "Permission is hereby granted" "$folder/holvane.html"
fi

# Every line of the README ends in CRLF, and it names the package's version.
[ "$(grep -c $'\r$' "$folder/README.txt")" -eq "$(wc -l < "$folder/README.txt")" ]
version=${name#holvane-}
version=${version%-win64}
grep -q "^holvane $version for Windows"$'\r$' "$folder/README.txt"

# The first command the README shows, as it stands.
command=$(tr -d '\r' < "$folder/README.txt" | sed -n 's/^    \(holvane\.exe .*\)$/\1/p' | head -n 1)
[ "$command" = "holvane.exe night-sky.txt" ]
cd "$folder"
read -r -a words <<< "$command"
WINEDEBUG=-all "${runner[@]}" "${words[@]}" < /dev/null 2> /dev/null | tr -d '\r' > "$work/stdout"
grep -qx "'night-sky_cor.txt'-file successfully written, finishing." "$work/stdout"
grep -qx "Suppression 450nm/600nm: 1.109157" "$work/stdout"
[ -s night-sky_cor.txt ]
echo "zip: $name unpacks to one folder whose README command runs"
