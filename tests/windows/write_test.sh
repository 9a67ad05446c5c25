#!/usr/bin/env bash
# The Windows program's checked writes, run from here under the emulator
# (Wine): a corrected file that does not fit on the disk (a small tmpfs,
# where this user may mount one) or under a file-size limit fails the run
# with its message, leaves the earlier file byte for byte and no temporary
# file. The output, some 230 KB, is many times the C library's buffer.
# Arguments: the program, then the command that runs Windows programs here.
set -euo pipefail
exe=$1
shift
runner=("$@")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
cleanup() {
  mountpoint -q "$work/out" 2>/dev/null && umount -l "$work/out"
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
cp "$here/../../examples/holvaneconfig.txt" .
awk 'BEGIN { for (i = 0; i < 20000; i++) printf "%d.%d %d\n", 400 + i % 200, i % 7, i + 1 }' > s.txt
earlier=$(printf '# an earlier result\n%.0s' $(seq 300))

# Runs the program on s.txt with these options; checks the failure it
# reports for the corrected file $1 and what it leaves in the folder $2.
expect_failure() {
  local corrected=$1 folder=$2
  shift 2
  local status=0
  WINEDEBUG=-all "${runner[@]}" "$exe" "$@" s.txt < /dev/null > stdout 2> stderr || status=$?
  [ "$status" = 1 ] || { echo "exit status $status"; cat stdout stderr; exit 1; }
  tr -d '\r' < stdout | grep -qx "Unable to close the file: $corrected" || { cat stdout; exit 1; }
  ! grep -q "successfully written" stdout
  [ "$(cat "$folder/s_cor.txt")" = "$earlier" ] || { echo "the earlier result changed"; exit 1; }
  [ -z "$(ls -A "$folder" | grep -v -x -e s_cor.txt -e s.txt -e holvaneconfig.txt -e out -e stdout -e stderr)" ] ||
    { ls -A "$folder"; exit 1; }
}

# A file-size limit, its signal ignored as a shell's trap does: the
# writes beyond it fail.
printf '%s\n' "$earlier" > s_cor.txt
(ulimit -f 64; trap '' XFSZ; expect_failure s_cor.txt . )
echo "write: a file-size limit keeps the earlier result"

mkdir out
if ! mount -t tmpfs -o size=64k tmpfs out 2>/dev/null; then
  echo "write: mounting a small file system is not allowed here; the full disk is left out"
  exit 77
fi
printf '%s\n' "$earlier" > out/s_cor.txt
expect_failure out/s_cor.txt out --output-dir out
tr -d '\r' < stderr | grep -q "out/s_cor.txt: No space left on device" || { echo "reason:"; cat stderr; exit 1; }
# A disk that fills with no earlier result on it: the same.
rm out/s_cor.txt
WINEDEBUG=-all "${runner[@]}" "$exe" --output-dir out s.txt < /dev/null > stdout 2> stderr || true
[ ! -e out/s_cor.txt ] && [ -z "$(ls -A out)" ] || { ls -A out; exit 1; }
# The reason is the disk's, not the runtime's "Invalid argument".
tr -d '\r' < stderr | grep -q "out/s_cor.txt: No space left on device" || { echo "reason:"; cat stderr; exit 1; }
echo "write: a full disk keeps the earlier result, and says why"
