#!/usr/bin/env python3
"""Checks tools/check_uncalled.py itself: in a small tree with a function
that something calls, one that nothing calls and one that nothing calls but
the keep list names, it names exactly the uncalled one, with its place, and
exits 1; once that one is called, it passes.

Usage: check_uncalled_test.py"""
import os
import subprocess
import sys
import tempfile

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

check = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_uncalled.py")


def run(tree):
    return subprocess.run([sys.executable, check, tree], capture_output=True, text=True, timeout=120)


def write(tree, path, text):
    os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
    with open(os.path.join(tree, path), "w", encoding="utf-8") as f:
        f.write(text)


failures = []
with tempfile.TemporaryDirectory() as tree:
    subprocess.run(["git", "init", "-q", tree], check=True)
    write(tree, "docs/MAINTAINERS.md", "Kept for other callers: `KeptForOthers`.\n")
    write(tree, "lib/parts.h", "int Used(int x);\nint Forgotten(int x);\nint KeptForOthers(int x);\n")
    write(tree, "lib/parts.cpp",
          '#include "lib/parts.h"\n'
          "int Used(int x) { return x + 1; }\n"
          "int Forgotten(int x) { return x - 1; }\n"
          "int KeptForOthers(int x) { return x * 2; }\n")
    # A name in a comment is no call.
    write(tree, "app/main.cpp",
          '#include "lib/parts.h"\n'
          "// Forgotten(1) was called here once.\n"
          "int main() { return Used(0); }\n")

    result = run(tree)
    named = [line for line in result.stdout.splitlines() if line.startswith("check_uncalled: nothing calls")]
    if result.returncode != 1:
        failures.append("an uncalled function gave exit status %d, not 1:\n%s%s"
                        % (result.returncode, result.stdout, result.stderr))
    if len(named) != 1 or "nothing calls Forgotten (lib/parts.h:2)" not in named[0]:
        failures.append("expected exactly Forgotten at lib/parts.h:2 named, got:\n" + result.stdout + result.stderr)

    write(tree, "app/main.cpp", '#include "lib/parts.h"\nint main() { return Used(0) + Forgotten(1); }\n')
    result = run(tree)
    if result.returncode != 0 or result.stdout:
        failures.append("a tree where every function is called or kept failed (%d):\n%s%s"
                        % (result.returncode, result.stdout, result.stderr))

for failure in failures:
    print("check_uncalled_test: " + failure, file=sys.stderr)
if failures:
    sys.exit(1)
print("check_uncalled names exactly the function nothing calls")
