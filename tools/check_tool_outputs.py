#!/usr/bin/env python3
"""Every tool writes its output whole or not at all: on a full disk it says
so with status 1, its earlier output stays byte for byte as it was and no
cut or temporary file is left beside it. And deskdemo makes its output
folder only for a project that loaded, and names what failed.

The full disk is a tiny tmpfs in a user and mount namespace of the check's
own (the check runs itself again under unshare), so it needs no privilege
and touches nothing outside.

Usage: check_tool_outputs.py BIN   (a build's bin folder)"""
import os
import subprocess
import sys
import tempfile

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

SKIPPED = 77

if os.environ.get("CHECK_TOOL_OUTPUTS_INSIDE") != "1":
    env = dict(os.environ, CHECK_TOOL_OUTPUTS_INSIDE="1")
    try:
        done = subprocess.run(["unshare", "-rm", "--propagation", "private", sys.executable, __file__] + sys.argv[1:],
                              env=env, timeout=240)
    except FileNotFoundError:
        print("no unshare here: not checked")
        sys.exit(SKIPPED)
    sys.exit(done.returncode)

bin_folder = os.path.abspath(sys.argv[1])
failures = []


def run(args, cwd):
    done = subprocess.run([os.path.join(bin_folder, args[0])] + args[1:], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, errors="replace", timeout=120)
    return done.returncode, done.stdout + done.stderr


def read(path):
    with open(path, "rb") as f:
        return f.read()


def fill(folder):
    """Fills the file system of folder to its last byte."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        for size in (4096, 1):
            try:
                while True:
                    f.write(b"\0" * size)
            except OSError:
                pass


def description(screens):
    text = "@model AE801001\n[Application]\nDefaultScreen=1\n"
    for n in range(1, screens + 1):
        text += "[Screen]\nID=%d\nBgColor=%d\n" % (n, 31 * n)
        text += "[Element]\nType=2\nSubType=1\nX=10\nY=10\nWidth=50\nHeight=50\n[State]\nValue=0\nBgColor=2016\n"
    return text


with tempfile.TemporaryDirectory() as work:
    disk = os.path.join(work, "disk")
    os.mkdir(disk)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "none", disk], capture_output=True, text=True)
    if mounted.returncode != 0:
        print("no tmpfs in a namespace of our own (%s): not checked" % mounted.stderr.strip())
        sys.exit(SKIPPED)

    try:
        small, large = os.path.join(work, "small.txt"), os.path.join(work, "large.txt")
        with open(small, "w") as f:
            f.write(description(1))
        with open(large, "w") as f:
            f.write(description(12))
        project = os.path.join(work, "p.cin")
        subprocess.run([os.path.join(bin_folder, "cinmake"), small, project], check=True, capture_output=True)
        image, big_image = os.path.join(work, "image.bin"), os.path.join(work, "big.bin")
        with open(image, "wb") as f:
            f.write(bytes(range(256)) * 4)
        with open(big_image, "wb") as f:
            f.write(os.urandom(20000))

        # (what, the run that makes the earlier output, the run on the full
        # disk, the files of the output)
        cases = [
            ("fwpack", ["fwpack", "out/p.pkg", "12345678,NAME,1.0,A|B," + image],
             ["fwpack", "out/p.pkg", "12345678,NAME,1.0,A|B," + big_image], ["p.pkg"]),
            ("cinmake", ["cinmake", small, "out/p.cin"], ["cinmake", large, "out/p.cin"], ["p.cin"]),
            ("filelister", ["filelister", "list.txt", "out"], ["filelister", "list.txt", "out"], ["list.txt"]),
            ("gfxdemo", ["gfxdemo", "out"], ["gfxdemo", "out"], None),
        ("deskdemo", ["deskdemo", project, "out"], ["deskdemo", project, "out"], None),
            ("deskdemo --render", ["deskdemo", "--render", project, "out/one"],
             ["deskdemo", "--render", project, "out/one"], None),
            ("deskdemo --elements", ["deskdemo", "--render", project, "out/e", "--elements", "out/list.tsv"],
             ["deskdemo", "--render", project, "out/e", "--elements", "out/list.tsv"], None),
        ]
        for what, first, again, names in cases:
            out = os.path.join(disk, "out")
            os.makedirs(out, exist_ok=True)
            status, text = run(first, disk)
            if status != 0:
                failures.append("%s: the earlier output was not made: status %d, %r" % (what, status, text[:300]))
                continue
            before = {name: read(os.path.join(out, name)) for name in sorted(os.listdir(out))}
            if names is not None and sorted(before) != names:
                failures.append("%s: made %s" % (what, sorted(before)))
            if not before or any(not b for b in before.values()):
                failures.append("%s: an empty earlier output %s" % (what, sorted(before)))
            fill(out)
            status, text = run(again, disk)
            after = {name: read(os.path.join(out, name)) for name in sorted(os.listdir(out)) if name != "filler"}
            if status != 1:
                failures.append("%s on a full disk: status %d, %r" % (what, status, text[:300]))
            if "terminate called" in text or "ERROR: AddressSanitizer" in text:
                failures.append("%s on a full disk: %r" % (what, text[:300]))
            if sorted(after) != sorted(before):
                failures.append("%s on a full disk: the folder holds %s, not %s" % (what, sorted(after), sorted(before)))
            for name in before:
                if name in after and after[name] != before[name]:
                    failures.append("%s on a full disk: %s changed from %d to %d bytes" %
                                    (what, name, len(before[name]), len(after[name])))
            subprocess.run(["rm", "-rf", out], check=True)

        # A project that does not load: no output folder, and the message names
        # the project and what is wrong with it.
        bad = os.path.join(work, "bad.cin")
        with open(bad, "wb") as f:
            f.write(b"no project at all")
        fresh = os.path.join(work, "fresh", "out")
        status, text = run(["deskdemo", bad, fresh], work)
        if status != 1 or os.path.exists(os.path.dirname(fresh)):
            failures.append("deskdemo on a bad project: status %d, folder %s" %
                            (status, "made" if os.path.exists(os.path.dirname(fresh)) else "not made"))
        if bad + ": it is not a project that can be read" not in text:
            failures.append("deskdemo on a bad project said %r" % text[:300])
    finally:
        subprocess.run(["umount", disk], check=False)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("every output whole or as it was")
