#!/usr/bin/env python3
"""Functions that nothing calls: every function defined in our C++ sources
whose name no other place in them uses (comments aside; tests count as
users) must be on the keep list of docs/MAINTAINERS.md, which says why it
stays; and every name on that list must still be in the sources. Prints
exactly what to delete or add, and exits 1 when there is any.

Names are matched as words, so a function shares its users with every other
function of its name (an overload, a namesake in another class): the check
may miss one that nothing calls, never blames one that something calls.
Functions called from outside our sources are not judged: overrides (the
base's caller calls them), constructors, destructors and operators, main,
the fuzz entry point and the sanitizers' hooks (names starting with "__").

Usage: check_uncalled.py [REPO]   (the repository's top folder; by default
the one this script lies in). Needs universal-ctags (scripts/install-deps)."""
import collections
import json
import os
import re
import shutil
import subprocess
import sys

if sys.argv[1:] in (["-h"], ["--help"]):
    sys.exit(print(__doc__))

repo = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
keep_file = os.path.join(repo, "docs", "MAINTAINERS.md")
WORD = re.compile(r"[A-Za-z_]\w*")
MACRO = re.compile(r"[A-Z0-9_]+")
CALLED_FROM_OUTSIDE = {"main", "LLVMFuzzerTestOneInput"}


def sources():
    listed = subprocess.run(["git", "-C", repo, "ls-files", "-co", "--exclude-standard", "--", "*.cpp", "*.h", "*.cc",
                             "*.hpp"], capture_output=True, text=True, check=True).stdout.split("\n")
    return [path for path in listed if path and os.path.isfile(os.path.join(repo, path))]


def without_comments(text):
    """The text with its comments blanked, lines kept where they were;
    string and character literals stay (a name in one may be a use)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def definitions(files):
    """Every function and prototype ctags finds, by name."""
    ctags = shutil.which("ctags-universal") or shutil.which("ctags")
    if not ctags:
        sys.exit("check_uncalled: no ctags here; scripts/install-deps brings universal-ctags")
    run = subprocess.run([ctags, "--output-format=json", "--languages=C++", "--map-C++=+.h", "--kinds-C++=fp",
                          "--fields=+nKzsS", "--fields-C++=+{properties}", "-L", "-", "-f", "-"], cwd=repo,
                         input="\n".join(files), capture_output=True, text=True)
    if run.returncode != 0 or not run.stdout.startswith("{"):
        sys.exit("check_uncalled: ctags failed (universal-ctags is needed): " + run.stderr.strip()[:300])
    by_name = collections.defaultdict(list)
    for line in run.stdout.splitlines():
        tag = json.loads(line)
        if tag.get("_type") == "tag":
            by_name[tag["name"]].append(tag)
    return by_name


def judged(name, tags):
    if name in CALLED_FROM_OUTSIDE or name.startswith("__") or name.startswith("operator") or "~" in name:
        return False
    if MACRO.fullmatch(name):  # a macro use (TEST_F, BENCHMARK) that ctags took for a function
        return False
    for tag in tags:
        if "override" in tag.get("properties", ""):
            return False
        if tag.get("scope", "").split("::")[-1] == name:  # a constructor
            return False
    return True


def keep_list():
    """The names in backquotes in the maintainers' notes."""
    with open(keep_file, encoding="utf-8") as f:
        text = f.read()
    return {name for name in re.findall(r"`([A-Za-z_][\w:]*)`", text)}


def kept(tag, keep):
    name = tag["name"]
    scope = [part for part in tag.get("scope", "").split("::") if part and not part.startswith("__anon")]
    return name in keep or (scope and scope[-1] + "::" + name in keep) or \
        any(entry.endswith("::" + name) and entry.split("::")[-2] in scope for entry in keep if "::" in entry)


def main():
    files = sources()
    uses = collections.defaultdict(set)
    for path in files:
        with open(os.path.join(repo, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(without_comments(f.read()).split("\n"), 1):
                for word in WORD.findall(line):
                    uses[word].add((path, number))
    by_name = definitions(files)
    keep = keep_list()

    uncalled = []
    for name, tags in by_name.items():
        if not judged(name, tags):
            continue
        sites = {(tag["path"], tag["line"]) for tag in tags}
        if uses[name] - sites:
            continue
        # One line for each class or namespace that has a function of the name.
        by_scope = collections.defaultdict(list)
        for tag in tags:
            scope = [p for p in tag.get("scope", "").split("::") if p and not p.startswith("__anon")]
            by_scope["::".join(scope[-1:] + [name])].append(tag)
        for qualified, group in by_scope.items():
            if any(kept(tag, keep) for tag in group):
                continue
            where = min(group, key=lambda t: (t["kind"] != "prototype", t["path"], t["line"]))
            uncalled.append((qualified, "%s:%d" % (where["path"], where["line"])))
    stale = sorted(entry for entry in keep if not uses[entry.split("::")[-1]])

    for name, where in sorted(uncalled, key=lambda u: u[1]):
        print("check_uncalled: nothing calls %s (%s): delete it, or add `%s` to the keep list in docs/MAINTAINERS.md "
              "with the reason it stays" % (name, where, name))
    for entry in stale:
        print("check_uncalled: `%s` is on the keep list in docs/MAINTAINERS.md but no source has it: delete it "
              "from the list" % entry)
    if uncalled or stale:
        print("check_uncalled: %d uncalled, %d stale (%d sources read)" % (len(uncalled), len(stale), len(files)))
        return 1
    return 0


sys.exit(main())
