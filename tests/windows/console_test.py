#!/usr/bin/env python3
"""The Windows program in a console of its own (Wine gives it one on a
pseudo-terminal, as Explorer does when a spectrum is dropped on it): it
waits for a key at the end of every run, a failed one too, so that the
window does not close over the message; after the key it exits.

Arguments: the command that runs Windows programs here (Wine), the program,
and the example's folder."""
import os
import pty
import re
import select
import shutil
import sys
import tempfile
import time

runner, program, examples = sys.argv[1], sys.argv[2], sys.argv[3]


def run_on_terminal(args, cwd):
    """Runs the program on a pseudo-terminal; presses a key at the prompt.
    Returns the text shown (without the console's cursor movements) and the
    exit status."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.environ["WINEDEBUG"] = "-all"
        os.environ["LANG"] = "C.UTF-8"  # the terminal shows Wine's console in UTF-8
        os.execvp(runner, [runner, program] + args)
    shown, pressed = "", False
    deadline = time.time() + 60
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                break  # the terminal's last user has gone
            if not data:
                break
            # Wine draws its console with escape sequences, blanks as
            # cursor moves: compare the text without either.
            shown += re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\s", "", data.decode("utf-8", "replace"))
        if not pressed and "Pressanykeytocontinue..." in shown:
            os.write(fd, b"x")
            pressed = True
    else:
        os.kill(pid, 9)
        sys.exit("still running after a minute, having shown: " + shown)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return shown, os.waitstatus_to_exitcode(status), pressed


work = tempfile.mkdtemp()
try:
    shutil.copy(os.path.join(examples, "night-sky.txt"), work)
    cases = [
        (["missing.txt"], "Unabletoopenthefile:missing.txt", 1),
        # A name beyond ASCII, as the console shows it.
        (["Nachthimmel über Köln.txt"], "Unabletoopenthefile:NachthimmelüberKöln.txt", 1),
        (["night-sky.txt"], "Unabletoopenthefile:holvaneconfig.txt", 1),
        # The usage line, whatever options its table holds.
        ([], "Usage:holvane[--exact]", 1),
    ]
    for args, message, expected_status in cases:
        shown, status, pressed = run_on_terminal(args, work)
        if not args and "<spectrumfilename>...Parametersarestoredin" not in shown:
            sys.exit("the usage line: " + shown)
        if message not in shown or not pressed or status != expected_status:
            sys.exit("holvane %s: status %d, waited for a key: %s, shown: %s"
                     % (" ".join(args), status, pressed, shown))
    shutil.copy(os.path.join(examples, "holvaneconfig.txt"), work)
    shown, status, pressed = run_on_terminal(["night-sky.txt"], work)
    if "'night-sky_cor.txt'-filesuccessfullywritten,finishing." not in shown or not pressed or status != 0:
        sys.exit("completed run: status %d, waited for a key: %s, shown: %s" % (status, pressed, shown))
    print("console: waits for a key after failed and completed runs")
finally:
    shutil.rmtree(work)
