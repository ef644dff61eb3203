#!/usr/bin/env python3
"""Runs scripts/demo as a user would (without building: the build is there),
drives the window's menus through its control folder and checks the picture:
the window has its menu bar and tool bars, and every command the README names
opens what it should; the view is exactly the bezel picture's size, and the
panel's whole screen sits inside it at the model's offset, its four corners
in the screen's background colour.

Expected values come from the data files themselves: the size from the BMP
header of the model's bezel picture, the offset from Panel.dat, the colour
from the BgColor of the screen the demo project opens on, read as RGB565.

Then the demo's loose ends: --seconds ends it in time even while the panel
keeps the session from starting; a web view opened at any port is relayed
to this machine, and no process holds the demo's output once it ended;
Ctrl-C, SIGTERM and SIGHUP, to the script or to its whole process group, end
it with the signal's status, leaving none of its processes and no temporary
folder behind."""
import os
import pty
import re
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

root, preset_bin = sys.argv[1], sys.argv[2]


def fail(message):
    print("check_demo: " + message)
    sys.exit(1)


# A mistyped command line: status 2 and one line naming what was wrong,
# before anything starts.
for bad in (["--keypad", "bogus"], ["--window", "bogus"], ["--screen", "abc"], ["--screen", "0"],
            ["--screen", "65536"], ["--series", "D"], ["--seconds", "x"], ["--bogus"]):
    run = subprocess.run([os.path.join(root, "scripts/demo"), "--bin", preset_bin] + bad, capture_output=True,
                         text=True, timeout=60)
    if run.returncode != 2 or run.stdout or run.stderr.count("\n") != 1 or not run.stderr.startswith("demo: "):
        fail("demo %s: status %d, output %r, errors %r" % (" ".join(bad), run.returncode, run.stdout, run.stderr))


# A start that cannot be made (a screen the project lacks) ends the demo with
# one line that says why.
with tempfile.TemporaryDirectory() as work:
    run = subprocess.run([os.path.join(root, "scripts/demo"), "--bin", preset_bin, "--screen", "999", "--seconds", "60"],
                         capture_output=True, text=True, timeout=300, env=dict(os.environ, TMPDIR=work))
    if run.returncode != 1 or run.stderr != "demo: panelsim did not start: the project has no screen 999\n":
        fail("demo --screen 999: status %d, errors %r" % (run.returncode, run.stderr))


def png_pixels(path):
    """Width, height and a pixel function of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is no PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                fail("unexpected PNG form %d/%d" % (depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, lambda x, y: tuple(rows[y][x * channels:x * channels + 3])


def model_entry(model):
    text = open(os.path.join(root, "data/Panel.dat"), encoding="latin-1").read()
    section = re.search(r"^\[%s\]\n(.*?)(?=^\[|\Z)" % model, text, re.M | re.S).group(1)
    return dict(re.findall(r"^(\w+)=(\S*)", section, re.M))


demo = open(os.path.join(root, "data/demo/demo.txt")).read()
model = re.search(r"^@model (\w+)", demo, re.M).group(1)
entry = model_entry(model)
panel_w, panel_h = int(entry["Width"]), int(entry["Height"])
left, top = int(entry["Left"]), int(entry["Top"])
bmp = open(os.path.join(preset_bin, entry["Mylar"]), "rb").read(26)
bezel_w, bezel_h = struct.unpack("<ii", bmp[18:26])
# The background of the screen the project opens on.
default_screen = re.search(r"^DefaultScreen=(\d+)", demo, re.M).group(1)
screen = re.search(r"^\[Screen\]\nID=%s\n(.*?)(?=^\[Screen\]|\Z)" % default_screen, demo, re.M | re.S).group(1)
colour = int(re.search(r"^BgColor=(\d+)", screen, re.M).group(1))
want = ((colour >> 11) * 255 // 31, (colour >> 5 & 63) * 255 // 63, (colour & 31) * 255 // 31)

def ask(control, command, timeout=10.0):
    """One command through Vistell's control folder; its reply or ""."""
    reply = os.path.join(control, "reply")
    if os.path.exists(reply):
        os.remove(reply)
    with open(os.path.join(control, "cmd.tmp"), "w") as out:
        out.write(command + "\n")
    os.rename(os.path.join(control, "cmd.tmp"), os.path.join(control, "cmd"))
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(reply):
            text = open(reply).read().strip()
            if text:
                return text
        time.sleep(0.05)
    return ""


def wait_reply(control, command, test, timeout=10.0):
    end = time.time() + timeout
    reply = ""
    while time.time() < end:
        reply = ask(control, command)
        if test(reply):
            return reply
        time.sleep(0.1)
    return reply


# The commands the README sends a newcomer to, by command id: new
# connection, English, settings, stand-alone launcher, print, web view
# settings, start and stop recording, About.
NEW_CONNECTION, ENGLISH, SETTINGS, MAKE_FILE, PRINT, WEB_SETTINGS, RECORD, STOP_RECORD, ABOUT = (
    "32771", "32776", "32797", "32786", "32793", "32795", "32798", "32799", "57670")


def drive_menus(control):
    menus = ask(control, "menus")
    if not menus.startswith("menus "):
        fail("the window answers no menus: %r" % menus)
    entries = dict(e.split(":") for e in menus.split()[1:])
    for command in (NEW_CONNECTION, ENGLISH, SETTINGS, MAKE_FILE, PRINT, WEB_SETTINGS, RECORD, ABOUT):
        if entries.get(command) != "1":
            fail("command %s is not in the window's menus and tool bars, enabled: %r" % (command, menus))
    # Each dialog opens from its menu command and closes again.
    for command in (NEW_CONNECTION, SETTINGS, MAKE_FILE, PRINT, WEB_SETTINGS, ABOUT):
        if ask(control, "trigger " + command) != "ok":
            fail("command %s could not be chosen" % command)
        opened = wait_reply(control, "dialog", lambda r: r.startswith("dialog"))
        if not opened.startswith("dialog"):
            fail("command %s opened no dialog" % command)
        # The connection dialog cannot be cancelled while its search runs.
        closed = ""
        end = time.time() + 20
        while time.time() < end and closed != "none":
            ask(control, "dismiss")
            closed = wait_reply(control, "dialog", lambda r: r == "none", timeout=1.0)
        if closed != "none":
            fail("the dialog of command %s did not close: %r" % (command, ask(control, "dialog")))
    # The language asks before it restarts the program: No keeps it running.
    if ask(control, "trigger " + ENGLISH) != "ok":
        fail("the language command could not be chosen")
    if not wait_reply(control, "peek", lambda r: r.startswith("box ")).startswith("box "):
        fail("the language command asked nothing")
    ask(control, "box no")
    # Recording starts from its tool bar button and stops from the other.
    if ask(control, "trigger " + RECORD) != "ok":
        fail("recording could not be started")
    if wait_reply(control, "menus", lambda r: STOP_RECORD + ":1" in r).find(STOP_RECORD + ":1") < 0:
        fail("recording did not start")
    if ask(control, "trigger " + STOP_RECORD) != "ok":
        fail("recording could not be stopped")
    if not wait_reply(control, "status", lambda r: r.startswith("session 1")).startswith("session 1"):
        fail("the session ended while the menus were tried")


with tempfile.TemporaryDirectory() as work:
    shot = os.path.join(work, "demo.png")
    view = os.path.join(work, "view.png")
    control = os.path.join(work, "control")
    recordings = os.path.join(work, "recordings")
    os.makedirs(control)
    demo = subprocess.Popen([os.path.join(root, "scripts/demo"), "--bin", preset_bin, "--seconds", "90",
                             "--screenshot", shot],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            env=dict(os.environ, TMPDIR=work, VISTELL_DEMO_CONTROL=control,
                                     VISTELL_DEMO_RECORDINGS=recordings))
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(iter(demo.stdout.readline, "")), daemon=True)
    reader.start()
    try:
        # The demo's own commands come first: its connection and its screenshot.
        end = time.time() + 90
        while time.time() < end and not any(l.startswith("screenshot: ") for l in lines) and demo.poll() is None:
            time.sleep(0.2)
        if not any(l.startswith("screenshot: " + shot) for l in lines):
            fail("the demo did not say it took the screenshot: %s" % "".join(lines))
        if ask(control, "grab " + view) != "ok":
            fail("no picture of the view")
        drive_menus(control)
        ask(control, "close")
        demo.wait(timeout=60)
    finally:
        if demo.poll() is None:
            demo.kill()
            demo.wait()
    reader.join(timeout=5)
    print("".join(lines))
    if demo.returncode != 0:
        fail("the demo ended with %d" % demo.returncode)
    if any(re.search(r'password "demo"', l) for l in lines):
        fail("the password is not made for the run")
    shot_w, shot_h, _ = png_pixels(shot)
    width, height, pixel = png_pixels(view)
    if shot_w < width or shot_h <= height:
        fail("the screenshot (%dx%d) is not the whole window around the view (%dx%d)" % (shot_w, shot_h, width, height))
    if (width, height) != (bezel_w, bezel_h):
        fail("the view is %dx%d, the bezel %dx%d" % (width, height, bezel_w, bezel_h))
    corners = [(left, top), (left + panel_w - 1, top), (left, top + panel_h - 1),
               (left + panel_w - 1, top + panel_h - 1)]
    for x, y in corners:
        got = pixel(x, y)
        if any(abs(g - w) > 8 for g, w in zip(got, want)):
            fail("panel corner %d,%d is %r, not the screen's %r: the panel is cut or misplaced" % (x, y, got, want))
    # The screenshot is of a live picture: no not-live mark (the reconnect
    # box's red, 301 pixels wide) anywhere in the window.
    _, _, shot_pixel = png_pixels(shot)
    red = lambda p: p[0] >= 0xd0 and p[1] <= 0x40 and p[2] <= 0x40
    red_rows = 0
    for y in range(shot_h):
        run = 0
        for x in range(shot_w):
            run = run + 1 if red(shot_pixel(x, y)) else 0
            if run >= 250:
                red_rows += 1
                break
    if red_rows >= 40:
        fail("the screenshot shows the not-live mark (%d rows of its red)" % red_rows)
    outside = pixel(left - 1, top - 1)
    if all(abs(g - w) <= 8 for g, w in zip(outside, want)):
        fail("the screen's colour reaches past the panel's top left corner")
    videos = os.listdir(recordings)
    if len(videos) != 1 or not videos[0].endswith(".avi") or os.path.getsize(os.path.join(recordings, videos[0])) == 0:
        fail("the recording did not make one video: %r" % videos)
    leftovers = [n for n in os.listdir(work) if n not in ("demo.png", "view.png", "control", "recordings")]
    if leftovers:
        fail("the demo left %r in its temporary folder" % leftovers)
print("check_demo: the window has its menus, each command the README names works, and the whole panel shows inside its bezel")


def start_demo(work, args, env=None):
    """The demo on this build with its temporary folders in `work`, and a
    list that fills with its output."""
    demo = subprocess.Popen([os.path.join(root, "scripts/demo"), "--bin", preset_bin] + args,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            env=dict(os.environ, TMPDIR=work, VISTELL_DEMO_RECORDINGS=os.path.join(work, "recordings"),
                                     **(env or {})))
    lines = []
    threading.Thread(target=lambda: lines.extend(iter(demo.stdout.readline, "")), daemon=True).start()
    return demo, lines


def output_holders(demo):
    """The processes, this one aside, that hold the demo's output open: a
    reader of it waits for them after the demo ended."""
    pipe = "pipe:[%d]" % os.fstat(demo.stdout.fileno()).st_ino
    held = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == os.getpid():
            continue
        try:
            if any(os.readlink("/proc/%s/fd/%s" % (pid, fd)) == pipe for fd in os.listdir("/proc/%s/fd" % pid)):
                with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                    held.append(cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip())
        except OSError:
            pass
    return held


def ended(demo, seconds):
    try:
        demo.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        demo.kill()
        demo.wait()
        return False


def leftovers(work):
    return [n for n in os.listdir(work) if n.startswith("vistell-demo")]


# A panel that calibrates makes Vistell close the session with a message
# box: the demo's output says what the box says (the English text of string
# 103, read from the language file), takes no picture of the window without
# its panel and fails for the screenshot asked; --seconds still ends it in
# its time, with a few seconds to close.
system_mode = re.search(r"^S 103 = (.*)$", open(os.path.join(root, "data/Language/English.lng"), encoding="utf-8").read(),
                        re.M).group(1).strip()
with tempfile.TemporaryDirectory() as work:
    shot = os.path.join(work, "calibration.png")
    demo, lines = start_demo(work, ["--window", "calibration", "--seconds", "10", "--screenshot", shot])
    # The ten seconds count from Vistell's start, which the demo tells at
    # once: what a busy machine makes of the build check, panelsim and the
    # network namespace before it is not theirs.
    started = None
    while demo.poll() is None and started is None:
        if any(l.startswith(("Vistell's connection dialog", "panelsim cannot answer")) for l in list(lines)):
            started = time.time()
        time.sleep(0.05)
    if not ended(demo, 60):
        fail("--window calibration --seconds 10 still ran after 60 s: %s" % "".join(lines))
    took = time.time() - (started or 0)
    said = "".join(lines)
    if started is None or took > 20:
        fail("--window calibration --seconds 10 ran %.0f s after Vistell started: %s" % (took, said))
    if system_mode not in said:
        fail("the demo did not say what Vistell's box says (%r): %s" % (system_mode, said))
    if "The panel shows in Vistell" in said:
        fail("the demo said the panel shows while the box says the session ended: %s" % said)
    if os.path.exists(shot) or "no screenshot" not in said or demo.returncode != 1:
        fail("the demo saved a picture without the panel or did not fail for it (%d): %s" % (demo.returncode, said))
    if leftovers(work):
        fail("the timed demo left %r" % leftovers(work))
print("check_demo: a panel that calibrates ends the session with its message on the demo's output; "
      "--seconds 10 ends the demo in %.0f s" % took)

# The web view that Tools > Web Browsing opens, at a port of the user's
# choosing, listens inside the demo's network namespace: the demo relays it
# to this machine's loopback, and the relay goes with the demo.
with tempfile.TemporaryDirectory() as work:
    control = os.path.join(work, "control")
    os.makedirs(control)
    demo, lines = start_demo(work, ["--seconds", "120"], {"VISTELL_DEMO_CONTROL": control})
    try:
        # The demo drives the connection dialogs through the same control
        # folder: ask nothing before it says the panel shows.
        began = time.time()
        while not any(l.startswith("The panel shows in Vistell") for l in lines):
            if time.time() - began > 60 or demo.poll() is not None:
                fail("the demo's session did not start: %s" % "".join(lines))
            time.sleep(0.2)
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        if ask(control, "web %d" % port) != "ok":
            fail("the web view did not start at port %d" % port)
        # Straight to the loopback, whatever proxy the environment names.
        browser = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        page, end = b"", time.time() + 20
        while time.time() < end and b"<html" not in page:
            try:
                page = browser.open("http://127.0.0.1:%d/index.htm" % port, timeout=5).read()
            except OSError:
                time.sleep(0.5)
        if b"<html" not in page:
            fail("the web view at port %d is not reached from this machine: %s" % (port, "".join(lines)))
        closed = time.time()
        ask(control, "close")
        if not ended(demo, 30):
            fail("the demo did not end after its window closed")
        took = time.time() - closed
        # Its output ends with it, relays and all.
        held = output_holders(demo)
        if held:
            fail("the demo ended, but its output is still held open by %r" % held)
    finally:
        if demo.poll() is None:
            demo.kill()
            demo.wait()
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        fail("the relay of port %d outlived the demo" % port)
    except OSError:
        pass
print("check_demo: a web view opened at any port is reached from this machine while the demo runs; the demo "
      "and its output ended %.1f s after its window closed" % took)

# Ctrl-C, a kill and a hang-up end the demo, sent to the script alone or,
# as a terminal and a service manager send them, to its whole process group
# (setsid gives it one of its own here): with the signal's status, within
# seconds, leaving none of its processes and no temporary folder. Each
# trial sends its signal at another moment of the start, where the demo's
# parts are busy with other things. CHECK_DEMO_SIGNAL_TRIALS sets the trials
# of each signal and way (3 unless given, one at each moment; 10 by hand).
MOMENTS = (("panelsim is the panel",), ("Vistell's connection dialog", "panelsim cannot answer"),
           ("The panel shows in Vistell",))


def processes_of(work):
    """The processes still running whose command line or environment names
    the folder (the demo gives it to every process it starts)."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                command = f.read()
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = f.read()
        except OSError:
            continue
        if work.encode() in command or work.encode() in environment:
            found.append("%s %s" % (pid, command.replace(b"\0", b" ").decode(errors="replace").strip()))
    return found


# A change of language starts Vistell again as the same run: the demo goes
# on with it, and Ctrl-C to the demo's process group afterwards ends it all,
# leaving nothing running and no folder.
with tempfile.TemporaryDirectory() as work:
    control = os.path.join(work, "control")
    os.makedirs(control)
    demo = subprocess.Popen([os.path.join(root, "scripts/demo"), "--bin", preset_bin, "--seconds", "120"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True,
                            env=dict(os.environ, TMPDIR=work, VISTELL_DEMO_CONTROL=control,
                                     VISTELL_DEMO_RECORDINGS=os.path.join(work, "recordings")))
    lines = []
    threading.Thread(target=lambda: lines.extend(iter(demo.stdout.readline, "")), daemon=True).start()
    try:
        began = time.time()
        while not any(l.startswith("The panel shows in Vistell") for l in lines):
            if time.time() - began > 60 or demo.poll() is not None:
                fail("the demo's session did not start: %s" % "".join(lines))
            time.sleep(0.2)
        if ask(control, "trigger " + ENGLISH) != "ok":
            fail("the language command could not be chosen")
        if not wait_reply(control, "peek", lambda r: r.startswith("box ")).startswith("box "):
            fail("the language command asked nothing")
        ask(control, "box yes")
        # Started again without a command line: its connection dialog asks.
        if wait_reply(control, "dialog", lambda r: r == "dialog 500", timeout=60) != "dialog 500":
            fail("Vistell did not start again after the language change: %s" % "".join(lines))
        if demo.poll() is not None:
            fail("the demo ended (%d) while Vistell started again: %s" % (demo.returncode, "".join(lines)))
        os.killpg(demo.pid, signal.SIGINT)
        if not ended(demo, 20):
            fail("the demo did not end within 20 s of Ctrl-C after the restart")
        if demo.returncode != 130:
            fail("the demo ended with %d after Ctrl-C, not 130: %s" % (demo.returncode, "".join(lines)))
        left = processes_of(work)
        gone_by = time.time() + 5
        while left and time.time() < gone_by:
            time.sleep(0.05)
            left = processes_of(work)
        if left:
            fail("after the restart and Ctrl-C these still run: %s" % "; ".join(left))
        if leftovers(work):
            fail("the demo left %r after the restart and Ctrl-C" % leftovers(work))
    finally:
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGKILL)
            demo.wait()
print("check_demo: a language change starts Vistell again within the demo, and Ctrl-C then ends it all")

trials = int(os.environ.get("CHECK_DEMO_SIGNAL_TRIALS", "3"))
slowest = 0.0
count = 0
for name, number in (("SIGINT", signal.SIGINT), ("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP)):
    for group in (False, True):
        for trial in range(trials):
            moment = MOMENTS[trial % len(MOMENTS)]
            way = "%s to the %s at \"%s\"" % (name, "process group" if group else "script", moment[0])
            with tempfile.TemporaryDirectory() as work:
                demo = subprocess.Popen([os.path.join(root, "scripts/demo"), "--bin", preset_bin, "--seconds", "120"],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        start_new_session=True,
                                        env=dict(os.environ, TMPDIR=work,
                                                 VISTELL_DEMO_RECORDINGS=os.path.join(work, "recordings")))
                lines = []
                threading.Thread(target=lambda: lines.extend(iter(demo.stdout.readline, "")), daemon=True).start()
                end = time.time() + 60
                while time.time() < end and demo.poll() is None and \
                        not any(l.startswith(moment) for l in list(lines)):
                    time.sleep(0.05)
                if demo.poll() is not None or not any(l.startswith(moment) for l in list(lines)):
                    demo.kill()
                    fail("the demo did not reach the moment of the %s: %s" % (way, "".join(lines)))
                sent = time.time()
                if group:
                    os.killpg(demo.pid, number)
                else:
                    demo.send_signal(number)
                if not ended(demo, 20):
                    still = processes_of(work)
                    try:
                        os.killpg(demo.pid, signal.SIGKILL)
                    except OSError:
                        pass
                    fail("the demo did not end within 20 s of the %s; still running: %s; it said: %s" %
                         (way, "; ".join(still), "".join(lines)))
                took = time.time() - sent
                slowest = max(slowest, took)
                if demo.returncode != 128 + number:
                    fail("the demo ended with %d after the %s, not %d" % (demo.returncode, way, 128 + number))
                # What the demo stopped may take a moment to leave the table.
                left = processes_of(work)
                gone_by = time.time() + 5
                while left and time.time() < gone_by:
                    time.sleep(0.05)
                    left = processes_of(work)
                if left:
                    fail("after the %s these still run: %s" % (way, "; ".join(left)))
                if leftovers(work):
                    fail("the demo left %r after the %s" % (leftovers(work), way))
                count += 1
print("check_demo: %d of %d signals (SIGINT, SIGTERM, SIGHUP, to the script and to its group) ended the demo, "
      "the slowest in %.1f s, leaving no process or folder" % (count, 6 * trials, slowest))

# From a terminal: Ctrl-C typed into it, and the terminal closed (a hang-up
# to its session), end the demo that runs in its foreground.
for way in ("Ctrl-C", "a closed terminal"):
    with tempfile.TemporaryDirectory() as work:
        pid, terminal = pty.fork()
        if pid == 0:
            os.environ.update(TMPDIR=work, VISTELL_DEMO_RECORDINGS=os.path.join(work, "recordings"))
            os.execv(os.path.join(root, "scripts/demo"), ["demo", "--bin", preset_bin, "--seconds", "120"])
        said, end = b"", time.time() + 60
        while time.time() < end and b"connection dialog" not in said and b"cannot answer" not in said:
            if select.select([terminal], [], [], 0.2)[0]:
                try:
                    said += os.read(terminal, 4096)
                except OSError:
                    break
        if way == "Ctrl-C":
            os.write(terminal, b"\x03")
        else:
            os.close(terminal)
        status, end = None, time.time() + 20
        while status is None and time.time() < end:
            done, code = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                status = os.WEXITSTATUS(code) if os.WIFEXITED(code) else -os.WTERMSIG(code)
            elif way == "Ctrl-C" and select.select([terminal], [], [], 0.05)[0]:
                try:
                    said += os.read(terminal, 4096)
                except OSError:
                    pass
            else:
                time.sleep(0.05)
        if status is None:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            fail("%s did not end the demo within 20 s: %s" % (way, said.decode(errors="replace")))
        if status != (130 if way == "Ctrl-C" else 129):
            fail("the demo ended with %d after %s" % (status, way))
        if way == "Ctrl-C":
            os.close(terminal)
        left = processes_of(work)
        gone_by = time.time() + 5
        while left and time.time() < gone_by:
            time.sleep(0.05)
            left = processes_of(work)
        if left or leftovers(work):
            fail("after %s these still run: %s; left: %r" % (way, "; ".join(left), leftovers(work)))
print("check_demo: Ctrl-C in the demo's terminal and the terminal closed end it, leaving nothing behind")
