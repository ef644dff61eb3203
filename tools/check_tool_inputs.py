#!/usr/bin/env python3
"""The tools answer an input that is no file of theirs (a folder, an endless
device, a missing file, a file far past the size they take) promptly, with
a message that names it and a non-zero status, never by an abort or by
reading until they are killed; and panelsim ends cleanly on a hang-up, as on
Ctrl-C or a kill."""
import os
import signal
import subprocess
import sys
import tempfile
import time

bin_folder = sys.argv[1]
# Far more than any run takes, far less than reading /dev/zero for ever.
PROMPT_S = 30
failures = []


def run(args, cwd):
    start = time.monotonic()
    try:
        done = subprocess.run(args, cwd=cwd, capture_output=True, text=True, errors="replace", timeout=PROMPT_S)
    except subprocess.TimeoutExpired:
        return None, "", PROMPT_S
    return done.returncode, done.stdout + done.stderr, time.monotonic() - start


with tempfile.TemporaryDirectory() as work:
    folder = os.path.join(work, "folder")
    os.mkdir(folder)
    missing = os.path.join(work, "missing")
    # Sparse: a gigabyte on paper, nothing on the disk; past every tool's bound.
    huge = {}
    for suffix in (".cin", ".txt", ".bin"):
        huge[suffix] = os.path.join(work, "huge" + suffix)
        subprocess.run(["truncate", "-s", "1G", huge[suffix]], check=True)
    out = os.path.join(work, "out")
    hostile = [("a folder", folder, "is a folder"), ("an endless device", "/dev/zero", "is larger than"),
               ("a missing file", missing, "No such file")]

    def cases(suffix):
        return hostile + [("an over-large file", huge[suffix], "is larger than")]

    commands = []
    for name, path, said in cases(".cin"):
        commands += [(name, ["panelsim", "--project", path], path, said),
                     (name, ["deskdemo", path, out], path, said),
                     (name, ["deskdemo", "--render", path, out + ".png"], path, said)]
    for name, path, said in cases(".txt"):
        commands += [(name, ["cinmake", path, out + ".cin"], path, said)]
    for name, path, said in cases(".bin"):
        commands += [(name, ["fwpack", out + ".bin", "12345678,NAME,1.0,A|B," + path], path, said)]
    # The later files of panelsim: a picture bank and a layout, after a good project.
    project = os.path.join(work, "p.cin")
    description = os.path.join(work, "p.txt")
    with open(description, "w") as f:
        f.write("@model AE801001\n[Application]\nDefaultScreen=1\n[Screen]\nID=1\n")
    subprocess.run([os.path.join(bin_folder, "cinmake"), description, project], check=True)
    for name, path, said in cases(".cin"):
        commands += [(name, ["panelsim", "--project", project, "--bank", path], path, said),
                     (name, ["panelsim", "--project", project, "--layout", path, "--port", "0", "--search-port", "0"],
                      path, said)]

    for name, args, path, said in commands:
        status, text, seconds = run([os.path.join(bin_folder, args[0])] + args[1:], work)
        what = "%s (%s)" % (" ".join(args).replace(work, "WORK"), name)
        if status is None:
            failures.append("%s: still running after %d s" % (what, PROMPT_S))
        elif status <= 0 or path not in text or said not in text or "terminate called" in text:
            failures.append("%s: status %d, output %r" % (what, status, text[:400]))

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
sys.exit(1 if failures else 0)
