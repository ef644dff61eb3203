#!/usr/bin/env python3
"""Rejects any include of the independent codec's folder that could reach the
viewer's code: only standard C++ headers (<name>), <zlib.h> and the folder's
own headers ("name.h", no path) are allowed.

Usage: check_independent_includes.py FOLDER [--selftest]
"""
import os
import re
import sys
import tempfile

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
STANDARD = re.compile(r"^[a-z_]+$")  # <cstdint>, <vector>, ... (no .h, no path)


def faults_in(folder):
    own = set(os.listdir(folder))
    faults = []
    for name in sorted(own):
        if not name.endswith((".h", ".cpp")):
            continue
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                bracket, target = m.groups()
                if bracket == "<" and (STANDARD.match(target) or target == "zlib.h"):
                    continue
                if bracket == '"' and "/" not in target and target in own:
                    continue
                faults.append(f"{name}:{number}: includes {bracket}{target}{'>' if bracket == '<' else chr(34)}")
    return faults


def selftest():
    with tempfile.TemporaryDirectory() as folder:
        def write(name, text):
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        write("a.h", "#include <cstdint>\n#include <zlib.h>\n")
        write("a.cpp", '#include "a.h"\n#include <vector>\n')
        if faults_in(folder):
            return "a clean folder was refused"
        for bad in ('#include "vistell/link/scramble.h"\n', '#include "platform/byte_io.h"\n',
                    '#include "../sim_codec.h"\n', "#include <sys/socket.h>\n", '#include "missing.h"\n'):
            write("b.cpp", bad)
            if len(faults_in(folder)) != 1:
                return "not refused: " + bad.strip()
    return None


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if "--selftest" in sys.argv[2:]:
        problem = selftest()
        if problem:
            print("check_independent_includes: " + problem, file=sys.stderr)
            return 1
    faults = faults_in(sys.argv[1])
    if faults:
        print("The independent codec includes what is not the standard library, zlib or its own:", file=sys.stderr)
        for fault in faults:
            print("  " + fault, file=sys.stderr)
        return 1
    print("The independent codec includes only the standard library, zlib and its own headers.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
