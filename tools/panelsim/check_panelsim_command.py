#!/usr/bin/env python3
"""The panelsim command as a user runs it: it ends promptly on SIGTERM while
viewers are connected (it closes their connections without sending them
anything, rather than sending a request no viewer answers and waiting for the
answer), its --fault option makes the link misbehave as named, and with
--independent-codec it answers through the codec written apart from the
viewer's.

Packets are built here from the protocol's words, not from the program's
code: a 32-byte header of eight little-endian words (magic "QMXN", sequence,
reserved, command, three arguments, payload length).

Usage: check_panelsim_command.py BIN   (a build's bin folder)"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import gzip

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

panelsim = os.path.join(os.path.realpath(sys.argv[1]), "panelsim")
failures = []


# An empty project file: a panel without screens (a device such as /dev/null
# is no project file).
empty_project = tempfile.NamedTemporaryFile(suffix=".cin")


def start(*extra, project=empty_project.name):
    proc = subprocess.Popen([panelsim, "--project", project, "--search-port", "0"] + list(extra),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    if not line.startswith("listening 127.0.0.1:"):
        proc.kill()
        raise SystemExit("panelsim did not start: %r" % line)
    return proc, int(line.rsplit(":", 1)[1])


def connect(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=20)
    return s


def request(s, command, sequence):
    s.sendall(b"QMXN" + struct.pack("<7I", sequence, 0, command, 0, 0, 0, 0))


def read_until_close(s):
    """Every byte the peer sends before it closes (or stops sending for 20 s)."""
    got = b""
    try:
        while True:
            chunk = s.recv(4096)
            if not chunk:
                return got, True
            got += chunk
    except socket.timeout:
        return got, False


def read_exactly(s, n):
    got = b""
    while len(got) < n:
        chunk = s.recv(n - len(got))
        if not chunk:
            break
        got += chunk
    return got


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        return proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None


# SIGTERM with two idle viewers connected: each sees its connection closed with
# nothing sent to it, and the command ends well before the 5 s a viewer would
# be waited for; the bound is loose, the silence is what is asserted.
proc, port = start()
viewers = [connect(port), connect(port)]
time.sleep(0.3)  # both accepted by the server's worker
began = time.monotonic()
status = stop(proc)
elapsed = time.monotonic() - began
for i, v in enumerate(viewers):
    got, closed = read_until_close(v)
    if got or not closed:
        failures.append("stop: viewer %d got %r before the close (closed: %s)" % (i, got, closed))
    v.close()
if status != 0:
    failures.append("stop: exit status %r" % status)
if elapsed > 10:
    failures.append("stop: took %.1f s with two viewers connected" % elapsed)

# Faults by name: what the next replies look like on the wire.
MODEL_CODE = 51
cases = [
    # --fault value, expectations for the replies to requests 1, 2
    ("bad-magic", ["magic BAD!", "magic BAD!"]),
    ("bad-magic,times=1", ["magic BAD!", "magic QMXN"]),
    ("bad-magic,command=17", ["magic QMXN", "magic QMXN"]),  # only the project size is hit
    ("drop", ["closed"]),
    ("cut-header,close", ["12 bytes, closed"]),
    ("stale,times=1", ["sequence 0 first"]),
]
for value, expected in cases:
    proc, port = start("--fault", value)
    s = connect(port)
    seen = []
    for i, want in enumerate(expected, start=1):
        request(s, MODEL_CODE, i)
        if want.startswith("magic"):
            head = read_exactly(s, 32)
            length = struct.unpack("<I", head[28:32])[0] if len(head) == 32 else 0
            read_exactly(s, length)
            seen.append("magic " + head[:4].decode("latin-1"))
        elif want == "closed":
            got, closed = read_until_close(s)
            seen.append("closed" if closed and not got else "%r closed=%s" % (got, closed))
        elif want == "12 bytes, closed":
            got, closed = read_until_close(s)
            seen.append("%d bytes, %s" % (len(got), "closed" if closed else "open"))
        elif want == "sequence 0 first":
            head = read_exactly(s, 32)
            seen.append("sequence %d first" % struct.unpack("<I", head[4:8])[0] if len(head) == 32 else repr(head))
    if seen != expected:
        failures.append("--fault %s: %r, expected %r" % (value, seen, expected))
    s.close()
    if stop(proc) != 0:
        failures.append("--fault %s: panelsim did not end cleanly" % value)

# --independent-codec: the model code comes from the project's header as that
# codec reads it ("GZ", text offset, 2 bytes, model code; the text at 34), and
# the answer's head carries the request's sequence and command. Without
# --password any key alone logs in (the password is empty).
with tempfile.TemporaryDirectory() as folder:
    project = os.path.join(folder, "p.cin")
    with open(project, "wb") as f:
        f.write(gzip.compress(b"GZ" + struct.pack("<HHI", 30, 0, 0xB0000123) + bytes(24) + b"[Application]\r\n"))
    proc, port = start("--independent-codec", project=project)
    s = connect(port)
    s.sendall(b"QMXN" + struct.pack("<7I", 4, 0, 36, 0, 0, 0, 4) + b"\x01\x02\x03\x04")
    login = read_exactly(s, 32)
    if login != b"QMXN" + struct.pack("<7I", 4, 0, 36, 0, 0, 0, 0):
        failures.append("--independent-codec: log-in answer %r" % login)
    request(s, MODEL_CODE, 5)
    head = read_exactly(s, 32)
    want = b"QMXN" + struct.pack("<7I", 5, 0, MODEL_CODE, 0, 0xB0000123, 0, 0)
    if head != want:
        failures.append("--independent-codec: model code answer %r, expected %r" % (head, want))
    s.close()
    if stop(proc) != 0:
        failures.append("--independent-codec: panelsim did not end cleanly")

# A name the table lacks, and a part the option does not take, are refused.
for value, text in [("nosuch", "no fault called nosuch"), ("late,speed=3", "does not take \"speed=3\""),
                    ("drop,times=0", "does not take \"times=0\"")]:
    run = subprocess.run([panelsim, "--project", "/dev/null", "--fault", value], capture_output=True, text=True,
                         timeout=30)
    if run.returncode != 2 or text not in run.stderr or "faults: late" not in run.stderr:
        failures.append("--fault %s: status %d, %r" % (value, run.returncode, run.stderr))

# A start it cannot make says why in its last line, before any line about
# the model database when the command line or the project tells it: a
# screen the project lacks, an address that is none; and an address that is
# not this machine's with the system's cause.
for extra, status, last in [(["--screen", "999"], 1, "panelsim: the project has no screen 999"),
                            (["--address", "300.1.1.1"], 2, None),
                            (["--search-address", "1.2.3"], 2, None),
                            (["--address", "192.0.2.1"], 1,
                             "panelsim: cannot listen on 192.0.2.1:0: Cannot assign requested address")]:
    try:
        run = subprocess.run([panelsim, "--project", empty_project.name, "--search-port", "0"] + extra,
                             capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        failures.append("%s: still running after 30 s" % " ".join(extra))
        continue
    lines = run.stderr.splitlines()
    wrong = run.returncode != status or not lines
    if extra[1] != "192.0.2.1":
        wrong = wrong or any("model database" in line for line in lines)
    if last is not None:
        wrong = wrong or lines[-1] != last
    else:
        wrong = wrong or not lines[0].startswith("panelsim: %s takes an IPv4 address" % extra[0])
    if wrong:
        failures.append("%s: status %d, %r" % (" ".join(extra), run.returncode, run.stderr))

# It says which model database it read (Panel.dat beside the program), or
# that it has none and which panel size it then lays its keypads out for (a
# 320 x 240 one): its copy in a folder of its own has none.
def model_lines(program):
    proc = subprocess.Popen([program, "--project", empty_project.name, "--search-port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    proc.stdout.readline()
    proc.send_signal(signal.SIGTERM)
    _, err = proc.communicate(timeout=60)
    return [line for line in err.splitlines() if "model database" in line]


with tempfile.TemporaryDirectory(dir=os.path.dirname(panelsim)) as alone:
    copy = os.path.join(alone, "panelsim")
    try:
        os.link(panelsim, copy)
    except OSError:
        shutil.copy2(panelsim, copy)
    for program, want in [(panelsim, "panelsim: model database %s read: keypads laid out for a 320 x 240 panel "
                                     "(model 00000000)" % os.path.join(os.path.dirname(panelsim), "Panel.dat")),
                          (copy, "panelsim: no model database at %s: keypads laid out for a 320 x 240 panel"
                           % os.path.join(alone, "Panel.dat"))]:
        lines = model_lines(program)
        if lines != [want]:
            failures.append("model database: %r, expected %r" % (lines, want))

for failure in failures:
    print("check_panelsim_command: " + failure)
sys.exit(1 if failures else 0)
