#!/usr/bin/env python3
"""The tools refuse what they do not understand: each bad command line
gives exit status 2, names what was wrong (the unknown option itself) on
standard error followed by the usage, and never acts on it (gfxdemo makes no folder of an option's name,
deskdemo no output folder before its project was read). vistell and
reflasher name each word they pass over in one line and run on, as the
launchers that start them rely on. --help prints the usage on standard
output and succeeds, without opening a window.

Usage: check_tool_options.py BIN   (a build's bin folder)"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

bin_folder = os.path.abspath(sys.argv[1])
failures = []
with tempfile.TemporaryDirectory() as work:
    cases = [
        # program, arguments, exit status, text expected in the output
        ("gfxdemo", ["--help"], 0, "usage: gfxdemo"),
        ("gfxdemo", ["--bogus"], 2, "unknown option --bogus"),
        ("gfxdemo", [], 2, "usage: gfxdemo"),
        ("gfxdemo", ["/dev/null"], 2, "gfxdemo: cannot make the folder /dev/null: a file of that name is there\n"),
        ("with_xvfb", ["--help"], 0, "usage: with_xvfb"),
        ("with_xvfb", ["--bogus", "true"], 2, "unknown option --bogus"),
        ("with_xvfb", ["64", "true"], 2, "the screen size 64"),
        ("panelsim", ["--help"], 0, "usage: panelsim"),
        ("panelsim", ["--bogus", "1"], 2, "unknown option --bogus"),
        ("panelsim", ["--bogus"], 2, "unknown option --bogus"),
        ("panelsim", ["--project", "/dev/null", "bogus"], 2, "unknown argument bogus"),
        ("panelsim", ["--project"], 2, "no value after --project"),
        ("panelsim", ["--project", "/dev/null", "--firmware", "3.05"], 2, "--firmware takes a hexadecimal"),
        ("panelsim", ["--project", "/dev/null", "--firmware", "123456789"], 2, "--firmware takes a hexadecimal"),
        ("panelsim", ["--project", "/dev/null", "--port", "70000"], 2, "--port takes a number"),
        ("panelsim", ["--port", "0"], 2, "--project FILE is needed"),
        ("panelsim", ["--project", "/dev/null", "--screen", "0"], 2, "--screen takes a screen number"),
        ("panelsim", ["--project", "/dev/null", "--address", "300.1.1.1"], 2, "--address takes an IPv4 address"),
        ("panelsim", ["--project", "/dev/null", "--search-address", "x"], 2, "--search-address takes an IPv4"),
        # The search answer's name as a viewer's panel list holds it (127
        # bytes and a terminator), the password as a viewer sends it (19):
        # the longest is taken (the next option is then the one refused).
        ("panelsim", ["--project", "/dev/null", "--name", "n" * 128], 2, "--name takes at most 127 bytes"),
        ("panelsim", ["--project", "/dev/null", "--name", "n" * 127, "--port", "70000"], 2, "--port takes a number"),
        ("panelsim", ["--project", "/dev/null", "--password", "p" * 20], 2, "--password takes at most 19 bytes"),
        ("panelsim", ["--project", "/dev/null", "--password", "p" * 19, "--port", "70000"], 2,
         "--port takes a number"),
        ("vistell", ["--help"], 0, "usage: vistell"),
        # The programs pass over what they do not know, as launchers rely
        # on, but name it; here they then find no display (status 1).
        ("vistell", ["--bogus"], 1, "vistell: --bogus ignored"),
        ("vistell", ["127.0.0.1", "12346", "secret", "-Fullscr"], 1, "unknown option -Fullscr ignored"),
        ("vistell", ["127.0.0.1", "12346", "secret", "-FullScr", "-Refresh"], 1, "no value after -Refresh"),
        # --help asks for the usage only as the one word; elsewhere it is
        # a word like any other.
        ("vistell", ["127.0.0.1", "12346", "secret", "-FullScr", "--help"], 1, "unknown option --help ignored"),
        # An unlock password the unlock dialog could not take is refused.
        ("vistell", ["127.0.0.1", "12346", "secret", "-l12345678901234567890"], 2, "the unlock password of -l is refused"),
        ("reflasher", ["--help"], 0, "usage: reflasher"),
        ("reflasher", ["--bogus"], 1, "reflasher: --bogus ignored"),
        ("fwpack", ["--help"], 0, "usage: fwpack"),
        ("fwpack", ["--bogus", "12345678,NAME,1.0,A,image.bin"], 2, "unknown option --bogus"),
        ("deskdemo", ["--help"], 0, "usage: deskdemo"),
        ("deskdemo", ["--bogus", "x", "y"], 2, "unknown option --bogus"),
        ("deskdemo", ["missing.txt", "out"], 1, "cannot read missing.txt"),
        ("deskdemo", ["--render", "missing.txt", "out", "--bogus", "1"], 2, "unknown option --bogus"),
        ("deskdemo", ["--render", "missing.txt", "out", "--screen"], 2, "no value after --screen"),
        ("deskdemo", ["--render", "missing.txt", "out", "--screen", "abc"], 2, "--screen takes a screen number"),
        ("cinmake", ["--help"], 0, "usage: cinmake"),
        ("cinmake", ["--bogus", "in.txt", "out.cin"], 2, "unknown option --bogus"),
        ("filelister", ["--help"], 0, "usage: filelister"),
        ("filelister", ["--bogus", "list.txt"], 2, "unknown option --bogus"),
        # The data generators of the build: an option is never taken for a
        # folder or a font, wherever it stands.
        ("mkfonts", ["--help"], 0, "usage: mkfonts"),
        ("mkfonts", ["--bogus", "fonts", "out", "source.h"], 2, "unknown option --bogus"),
        ("mkfonts", ["fonts", "out", "source.h", "--help"], 0, "usage: mkfonts"),
        ("mksysimg", ["--help"], 0, "usage: mksysimg"),
        ("mksysimg", ["font.ttf", "--bogus"], 2, "unknown option --bogus"),
        ("mkbezel", ["--help"], 0, "usage: mkbezel"),
        ("mkbezel", ["--bogus"], 2, "unknown option --bogus"),
        ("mkreflasherart", ["--help"], 0, "usage: mkreflasherart"),
        ("mkreflasherart", ["--bogus"], 2, "unknown option --bogus"),
        ("zebusb-probe", ["--help"], 0, "usage: zebusb-probe"),
        ("zebusb-probe", ["--bogus"], 2, "unknown option --bogus"),
        ("zebusb-probe", ["bogus"], 2, "unknown argument bogus"),
        ("reflasher-fakepanel", ["--help"], 0, "usage: reflasher-fakepanel"),
        ("reflasher-fakepanel", ["--bogus", "1"], 2, "unknown option --bogus"),
        ("reflasher-fakepanel", ["--port"], 2, "no value after --port"),
        # The web server alone, for the load benchmark (release builds).
        ("http_serve_standalone", ["--help"], 0, "usage: http_serve_standalone"),
        ("http_serve_standalone", ["--bogus"], 2, "unknown option --bogus"),
    ]
    # Every command-line program the build places in its folder is tried
    # above; Boot.bin (the launcher's front, which takes no command line of
    # its own) and Download (the updater's helper, started by it alone) are
    # no tools to call, and the benchmarks (NAME_bench) take Google
    # Benchmark's options, not ours; nor are the stand-ins only the tests
    # start (a program noting its signals, a drag's source window).
    stand_ins = ("boot_signal_notes", "drag_source")
    tried = {case[0] for case in cases}
    for name in sorted(os.listdir(bin_folder)):
        path = os.path.join(bin_folder, name)
        if (not os.path.isfile(path) or not os.access(path, os.X_OK) or name.endswith(".so")
                or "_tests" in name or name.startswith("fuzz_") or name.endswith("_bench") or name in ("Boot.bin", "Download") or name in stand_ins):
            continue
        if name not in tried:
            failures.append("%s: its --help and unknown options are not checked here" % name)
    # The programs name what they pass over in one line before the one
    # about the display.
    one_line = ("vistell", "reflasher")
    # A program that does not know --help opens its window: no display, so
    # that it cannot stay open.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    for program, args, status, text in cases:
        path = os.path.join(bin_folder, program)
        if not os.path.exists(path):
            continue  # not built here (Qt missing)
        what = "%s %s" % (program, " ".join(args))
        try:
            run = subprocess.run([path] + args, cwd=work, capture_output=True, text=True, timeout=30, env=env)
        except subprocess.TimeoutExpired:
            failures.append("%s: still running after 30 s" % what)
            continue
        # Help on standard output, complaints on standard error.
        said = run.stdout if status == 0 else run.stderr
        if run.returncode != status or text not in said:
            failures.append("%s: status %d, output %r, errors %r" % (what, run.returncode, run.stdout, run.stderr))
        elif status == 1 and program in one_line and run.stderr.count("\n") != 2:
            failures.append("%s: more than one line: %r" % (what, run.stderr))
    if os.listdir(work):
        failures.append("left behind: %r" % os.listdir(work))

    # reflasher hands the toolkit none of its words: those it names as
    # ignored stay ignored ("-platform" would otherwise pick a plugin), and
    # --help among other words is a word like them.
    reflasher = os.path.join(bin_folder, "reflasher")
    if os.path.exists(reflasher):
        def ignored(args):
            return ["reflasher: %s ignored (it takes no options; reflasher --help)" % a for a in args]

        for args in (["x", "--help"], ["-h", "x"]):
            run = subprocess.run([reflasher] + args, cwd=work, capture_output=True, text=True, timeout=30, env=env)
            lines = run.stderr.splitlines()
            if run.returncode != 1 or run.stdout or lines[:-1] != ignored(args) or "no display" not in lines[-1]:
                failures.append("reflasher %s: status %d, output %r, errors %r"
                                % (" ".join(args), run.returncode, run.stdout, run.stderr))
        # With a display (off screen) and no package beside it, the program
        # says so in one line, where nobody would see its box, and ends.
        args = ["-platform", "nosuchplugin"]
        if not os.path.exists(os.path.join(bin_folder, "Firmware.bin")):
            with tempfile.TemporaryDirectory() as own:
                shown = dict(env, QT_QPA_PLATFORM="offscreen", TMPDIR=own, XDG_RUNTIME_DIR=own)
                try:
                    run = subprocess.run([reflasher] + args, cwd=work, capture_output=True, text=True, timeout=60,
                                         env=shown)
                    lines = run.stderr.splitlines()
                    if (run.returncode != 1 or run.stdout or lines[:-1] != ignored(args)
                            or not lines[-1].startswith('Reflasher: Could not find the file "Firmware.bin"!')):
                        failures.append("reflasher off screen without Firmware.bin: status %d, output %r, errors %r"
                                        % (run.returncode, run.stdout, run.stderr))
                except subprocess.TimeoutExpired:
                    failures.append("reflasher off screen without Firmware.bin: still running after 60 s")
        # With one (a copy of the program beside a package of its own), the
        # program runs; an end signal, once its handler is in place, closes
        # it as a user would.
        fwpack = os.path.join(bin_folder, "fwpack")
        with tempfile.TemporaryDirectory() as own:
            shown = dict(env, QT_QPA_PLATFORM="offscreen", TMPDIR=own, XDG_RUNTIME_DIR=own)
            packed = os.path.join(own, "packed")
            os.mkdir(packed)
            shutil.copy(reflasher, packed)
            with open(os.path.join(own, "image.bin"), "wb") as image:
                image.write(b"\x5a" * 4096)
            if os.path.exists(fwpack):
                subprocess.run([fwpack, os.path.join(packed, "Firmware.bin"),
                                "B0000001,B070,1.02,R1|R2," + os.path.join(own, "image.bin")],
                               capture_output=True, timeout=60, check=True)
            else:
                failures.append("no fwpack in %s to make a package with" % bin_folder)
            program = subprocess.Popen([os.path.join(packed, "reflasher")] + args, cwd=work, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True, env=shown)
            deadline = time.monotonic() + 30
            while program.poll() is None and time.monotonic() < deadline:
                try:
                    with open("/proc/%d/status" % program.pid) as status:
                        caught = [l for l in status if l.startswith("SigCgt:")]
                except OSError:
                    caught = []
                if caught and int(caught[0].split()[1], 16) & (1 << (signal.SIGTERM - 1)):
                    program.send_signal(signal.SIGTERM)
                    break
                time.sleep(0.01)
            try:
                out, err = program.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                program.kill()
                out, err = program.communicate()
            if program.returncode != 0 or err.splitlines()[:2] != ignored(args):
                failures.append("reflasher %s: status %d, output %r, errors %r"
                                % (" ".join(args), program.returncode, out, err))
for failure in failures:
    print("check_tool_options: " + failure)
sys.exit(1 if failures else 0)
