#!/usr/bin/env python3
"""The tools refuse what they do not understand: each bad command line gives
exit status 2, names what was wrong and prints the usage, and never acts on
it (gfxdemo makes no folder of an option's name); --help prints the usage
and succeeds."""
import os
import subprocess
import sys
import tempfile

bin_folder = sys.argv[1]
failures = []
with tempfile.TemporaryDirectory() as work:
    cases = [
        # program, arguments, exit status, text expected in the output
        ("gfxdemo", ["--help"], 0, "usage: gfxdemo"),
        ("gfxdemo", ["--bogus"], 2, "unknown option --bogus"),
        ("gfxdemo", [], 2, "usage: gfxdemo"),
        ("panelsim", ["--help"], 0, "usage: panelsim"),
        ("panelsim", ["--bogus", "1"], 2, "unknown option --bogus"),
        ("panelsim", ["--project"], 2, "no value after --project"),
        ("panelsim", ["--project", "/dev/null", "--firmware", "3.05"], 2, "--firmware takes a hexadecimal"),
        ("panelsim", ["--project", "/dev/null", "--firmware", "123456789"], 2, "--firmware takes a hexadecimal"),
        ("panelsim", ["--project", "/dev/null", "--port", "70000"], 2, "--port takes a number"),
        ("panelsim", ["--port", "0"], 2, "--project FILE is needed"),
        ("panelsim", ["--project", "/dev/null", "--screen", "0"], 2, "--screen takes a screen number"),
    ]
    for program, args, status, text in cases:
        run = subprocess.run([os.path.join(bin_folder, program)] + args, cwd=work, capture_output=True, text=True,
                             timeout=30)
        out = run.stdout + run.stderr
        if run.returncode != status or text not in out:
            failures.append("%s %s: status %d, output %r" % (program, " ".join(args), run.returncode, out))
    if os.listdir(work):
        failures.append("left behind: %r" % os.listdir(work))
for failure in failures:
    print("check_tool_options: " + failure)
sys.exit(1 if failures else 0)
