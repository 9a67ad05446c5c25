"""python -m holvane: the console program, the run of the holvane command
with the same arguments, messages and exit status."""
import sys

from holvane import _core


def main() -> int:
    # The program writes through the C library's streams, after Python's.
    sys.stdout.flush()
    sys.stderr.flush()
    return _core.main(["holvane"] + sys.argv[1:])


if __name__ == "__main__":
    raise SystemExit(main())
