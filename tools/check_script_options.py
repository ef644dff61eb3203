#!/usr/bin/env python3
"""The scripts in scripts/ and bench/ answer --help with their usage and succeed,
by any path from any folder (the checks in tools/ too), and refuse an unknown option, a missing value or a folder that is not there
with status 2 and one line on standard error, before they build, install
or run anything. The build scripts take their number of jobs from JOBS.

The programs they would start (cmake, ctest, apt-get, sudo, dpkg-query,
unshare...) are stand-ins here that write down each call, so a case sees
what a script ran without running it.

Usage: check_script_options.py SOURCE   (the repository's top folder)"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

source = os.path.abspath(sys.argv[1])
scripts = os.path.join(source, "scripts")
STAND_INS = {
    "cmake": "", "ctest": "", "ninja": "", "apt-get": "", "sudo": "", "locale-gen": "", "unshare": "",
    "xvfb-run": "",
    # Everything counts as installed, the German locales too.
    "dpkg-query": "printf 'install ok installed'",
    "locale": "printf 'de_DE.iso88591\\nde_DE.utf8\\n'",
}
COMMANDS = ["build", "check-includes", "check-includes-test", "check-lock-reasons", "check-lock-reasons-test", "demo",
            "gallery", "gallery-page", "install-deps",
            "netns-run", "reflasher-demo", "test", "bench/http_wrk.sh", "bench/demo_cpu.sh", "bench/serve_memory.sh"]
NOWHERE = "/nonexistent-folder-of-the-options-check"

failures = []
with tempfile.TemporaryDirectory() as work:
    stand_ins = os.path.join(work, "bin")
    calls = os.path.join(work, "calls")
    os.mkdir(stand_ins)
    for name, body in STAND_INS.items():
        path = os.path.join(stand_ins, name)
        with open(path, "w") as f:
            f.write('#!/bin/sh\necho "%s $*" >>"%s"\n%s\n' % (name, calls, body))
        os.chmod(path, stat.S_IRWXU)
    out = os.path.join(work, "out")
    env = {k: v for k, v in os.environ.items() if k not in ("JOBS", "DISPLAY", "WAYLAND_DISPLAY")}
    env["PATH"] = stand_ins + os.pathsep + env.get("PATH", "/usr/bin:/bin")
    env["TMPDIR"] = work

    def run(command, args, jobs=None):
        if os.path.exists(calls):
            os.remove(calls)
        case_env = dict(env)
        if jobs is not None:
            case_env["JOBS"] = jobs
        try:
            place = source if "/" in command else scripts
            done = subprocess.run([os.path.join(place, command)] + args, cwd=work, capture_output=True, text=True,
                                  timeout=60, env=case_env)
        except subprocess.TimeoutExpired:
            return None, ""
        ran = open(calls).read() if os.path.exists(calls) else ""
        return done, ran

    def what(command, args, jobs):
        return ("JOBS=%s " % jobs if jobs is not None else "") + " ".join([command] + args)

    # The usage, and nothing else happens.
    for command in COMMANDS:
        for word in ("--help", "-h"):
            done, ran = run(command, [word])
            if done is None or done.returncode != 0 or not done.stdout.strip() or done.stderr or ran:
                failures.append("%s %s: %r, ran %r" % (command, word, done, ran))

    # The usage by any path from any folder: a script that changes to the top
    # folder still finds itself. The tools' checks (Python) answer it too.
    checks = sorted(os.path.relpath(os.path.join(folder, name), source)
                    for folder, _, names in os.walk(os.path.join(source, "tools"))
                    for name in names if name.endswith(".py"))
    places = [os.path.join(source, "build"), os.getcwd(), "/"]
    for command in COMMANDS + checks:
        script = os.path.join(source if "/" in command else scripts, command)
        for place in filter(os.path.isdir, places):
            path = os.path.relpath(script, place)
            starter = [sys.executable] if command.endswith(".py") else []
            try:
                done = subprocess.run(starter + [path, "--help"], cwd=place, capture_output=True, text=True, timeout=60,
                                      env=env)
            except subprocess.TimeoutExpired:
                done = None
            if done is None or done.returncode != 0 or not done.stdout.strip() or done.stderr:
                failures.append("%s --help from %s: %r" % (path, place, done))

    # Refused at once: status 2, one line that names the fault, nothing run.
    refused = [(command, ["--bogus"], None, "--bogus") for command in COMMANDS] + [
        ("check-includes", ["--quiet", "--bogus"], None, "--bogus"),
        ("check-includes", [NOWHERE], None, NOWHERE),
        ("check-includes", ["--quiet", NOWHERE], None, NOWHERE),
        ("check-lock-reasons", ["--quiet", "--bogus"], None, "--bogus"),
        ("check-lock-reasons", [NOWHERE], None, NOWHERE),
        ("build", ["dev", "release"], None, "release"),
        ("test", ["dev"], None, "dev"),
        ("install-deps", ["qt6-base-dev"], None, "qt6-base-dev"),
        ("netns-run", [], None, "usage"),
        ("demo", ["--bin"], None, "--bin"),
        ("demo", ["--bin", NOWHERE], None, NOWHERE),
        ("demo", ["--seconds"], None, "--seconds"),
        ("demo", ["--no-build"], "many", "JOBS"),
        ("gallery", [], None, "OUTDIR"),
        ("gallery", [out, "--bin"], None, "--bin"),
        ("gallery", [out, "--bin", NOWHERE], None, NOWHERE),
        ("gallery", [out], "0", "JOBS"),
        ("gallery-page", [], None, "OUTDIR"),
        ("gallery-page", [NOWHERE, "demo"], None, NOWHERE),
        ("reflasher-demo", ["--seconds"], None, "--seconds"),
        ("reflasher-demo", [], "x", "JOBS"),
        ("build", [], "-1", "JOBS"),
        ("test", [], "two", "JOBS"),
        ("bench/http_wrk.sh", ["--seconds"], None, "--seconds"),
        ("bench/http_wrk.sh", ["--rounds", "abc"], None, "abc"),
        ("bench/http_wrk.sh", ["--rounds", "0"], None, "--rounds"),
        ("bench/http_wrk.sh", ["--idle", "0 1000 x"], None, "x"),
        ("bench/http_wrk.sh", ["--connections", ""], None, "--connections"),
        ("bench/http_wrk.sh", ["--server-cpus", "a-b"], None, "a-b"),
        ("bench/http_wrk.sh", [NOWHERE], None, NOWHERE),
        ("bench/demo_cpu.sh", ["--seconds", "1x"], None, "1x"),
        ("bench/demo_cpu.sh", ["--bin"], None, "--bin"),
        ("bench/serve_memory.sh", ["--every", "0"], None, "--every"),
        ("bench/serve_memory.sh", ["--seconds"], None, "--seconds"),
    ]
    for command, args, jobs, named in refused:
        done, ran = run(command, args, jobs)
        if (done is None or done.returncode != 2 or done.stdout or done.stderr.count("\n") != 1
                or named not in done.stderr or ran):
            failures.append("%s: %r, ran %r" % (what(command, args, jobs), done, ran))
    if os.path.exists(out):
        failures.append("a refused command line made %s" % out)

    # A checkout without the release build: the benchmark says which build
    # to make, in one line, before it starts any server.
    bare = os.path.join(work, "bare")
    os.makedirs(os.path.join(bare, "bench"))
    for name in ("http_wrk.sh", "options.sh"):
        shutil.copy(os.path.join(source, "bench", name), os.path.join(bare, "bench", name))
    for args in ([], ["minimal"]):
        try:
            done = subprocess.run([os.path.join(bare, "bench", "http_wrk.sh")] + args, cwd=work, capture_output=True,
                                  text=True, timeout=30, env=env)
        except subprocess.TimeoutExpired:
            done = None
        if (done is None or done.returncode != 1 or done.stderr.count("\n") != 1 or "http_serve_standalone" not in done.stderr
                or "--preset release" not in done.stderr):
            failures.append("http_wrk.sh %s without a release build: %r" % (" ".join(args), done))

    # Each build goes with the jobs asked for. The builds' folders are not
    # there, so each script stops after it.
    for command, args in (("build", ["jobs-check"]), ("gallery", [out, "--preset", "jobs-check"]),
                          ("reflasher-demo", ["--preset", "dev"])):
        done, ran = run(command, args, "3")
        builds = [line for line in ran.splitlines() if line.startswith("cmake --build")]
        if done is None or not builds or any(" -j 3 " not in line + " " for line in builds):
            failures.append("%s: builds %r, %r" % (what(command, args, "3"), builds, done))
for failure in failures:
    print("check_script_options: " + failure)
sys.exit(1 if failures else 0)
