#!/usr/bin/env python3
"""Every tool, on every option that takes a file, answers an input that is no
file of its own (a folder, an endless device, a pipe nobody writes to, a
missing file, a file far past the size it takes) at once, before reading a
byte of it, with a message that names the file and says what it is, and a
non-zero status; never by an abort, by reading until it is killed or by
waiting on the pipe. And panelsim ends cleanly on a hang-up, as on Ctrl-C or
a kill.

Usage: check_tool_inputs.py BIN   (a build's bin folder)"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

bin_folder = sys.argv[1]
# A refusal takes milliseconds once the program runs; the budget leaves room
# for a sanitized GUI tool's start on a machine whose every core is busy
# (5.4 s seen), and is still half the time a wait on a pipe is given up at.
REFUSE_S = 15
# Past this a run is given up: it hangs.
HANG_S = 30
failures = []
timings = []


def run(args, cwd):
    start = time.monotonic()
    try:
        done = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=HANG_S)
    except subprocess.TimeoutExpired:
        return None, "", HANG_S
    return done.returncode, done.stdout + done.stderr, time.monotonic() - start


with tempfile.TemporaryDirectory() as work:
    out = os.path.join(work, "out")

    def hostile(suffix):
        """(name, path, words of the refusal) of each input that is no file of a
        tool's, named with the suffix the tool looks at."""
        folder = os.path.join(work, "folder" + suffix)
        fifo = os.path.join(work, "fifo" + suffix)
        zero = os.path.join(work, "zero" + suffix)
        huge = os.path.join(work, "huge" + suffix)
        if not os.path.exists(folder):
            os.mkdir(folder)
            os.mkfifo(fifo)
            os.symlink("/dev/zero", zero)
            # Sparse: a gigabyte on paper, nothing on the disk; past every bound.
            with open(huge, "wb") as f:
                f.truncate(1 << 30)
        return [("a folder", folder, "is a folder"), ("an endless device", "/dev/zero", "is not a regular file"),
                ("an endless device by a link", zero, "is not a regular file"),
                ("a pipe nobody writes to", fifo, "is not a regular file"),
                ("a missing file", os.path.join(work, "missing" + suffix), "No such file"),
                ("an over-large file", huge, "larger than|too large")]

    # A good project, for the options that come after one.
    project = os.path.join(work, "p.cin")
    description = os.path.join(work, "p.txt")
    with open(description, "w") as f:
        f.write("@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n")
    subprocess.run([os.path.join(bin_folder, "cinmake"), description, project], check=True)

    commands = []
    for suffix, lines in [
        (".cin", lambda p: [["panelsim", "--project", p],
                            ["panelsim", "--project", project, "--bank", p],
                            ["panelsim", "--project", project, "--layout", p, "--port", "0", "--search-port", "0"],
                            ["deskdemo", p, out],
                            ["deskdemo", "--render", p, out + ".png"],
                            ["cinmake", "--dump", p]]),
        (".txt", lambda p: [["cinmake", p, out + ".cin"],
                            ["deskdemo", p, out]]),
        (".dat", lambda p: [["cinmake", "--dump", project, "--panel-dat", p]]),
        (".bin", lambda p: [["fwpack", out + ".bin", "12345678,NAME,1.0,A|B," + p]]),
    ]:
        for name, path, said in hostile(suffix):
            commands += [(name, args, path, said) for args in lines(path)]
    # The font generators hand their fonts to FreeType, which refuses an
    # endless device by its size of 0.
    dejavu = "/usr/share/fonts/truetype/dejavu"
    commands.append(("an endless device", ["mksysimg", "/dev/zero", work], "/dev/zero", "cannot open"))
    if os.path.isdir(dejavu):
        commands.append(("an endless device", ["mkfonts", dejavu, work, out + ".cpp", "/dev/zero"], "/dev/zero",
                         "cannot open"))

    for name, args, path, said in commands:
        status, text, seconds = run([os.path.join(bin_folder, args[0])] + args[1:], work)
        timings.append(seconds)
        what = "%s (%s)" % (" ".join(args).replace(work, "WORK"), name)
        if status is None:
            failures.append("%s: still running after %d s" % (what, HANG_S))
        elif status <= 0 or path not in text or not re.search(said, text) or "terminate called" in text:
            failures.append("%s: status %d, output %r" % (what, status, text[:400]))
        elif seconds > REFUSE_S:
            failures.append("%s: refused after %.1f s, not at once" % (what, seconds))

    # A hang-up ends panelsim as SIGTERM and Ctrl-C do: at once, status 0,
    # also when it comes the moment panelsim says it listens; each a few
    # times, as that moment falls on a different step of its start each time.
    for number in [signal.SIGHUP, signal.SIGTERM, signal.SIGINT] * 8:
        sim = subprocess.Popen([os.path.join(bin_folder, "panelsim"), "--project", project, "--port", "0",
                                "--search-port", "0"], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
        line = sim.stdout.readline()
        if not line.startswith("listening "):
            failures.append("panelsim did not start: %r" % line)
        sim.send_signal(number)
        try:
            status = sim.wait(timeout=10)
        except subprocess.TimeoutExpired:
            sim.kill()
            status = "still running"
        sim.stdout.close()
        sim.stderr.close()
        if status != 0:
            failures.append("panelsim on %s: status %s" % (signal.Signals(number).name, status))

for failure in failures:
    print("check_tool_inputs: " + failure)
print("check_tool_inputs: %d refusals, the slowest in %.3f s" % (len(timings), max(timings)))
sys.exit(1 if failures else 0)
