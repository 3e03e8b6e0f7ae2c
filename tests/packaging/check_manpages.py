#!/usr/bin/env python3
"""Checks the manual pages quorvel(1) and tallisk(1) against the programs the build made.

    check_manpages.py <build folder> <work folder> <project version> <quorvel> <tallisk>

For each program, run without a display and with a home and settings folder of its own below the
work folder:
- `--help` and `-h` print the usage text on standard output and end with 0, `--version` prints
  "<program> <project version>"; none of them writes anything into the settings folder;
- the page the build made (<build folder>/doc/<program>.1) renders with `man --warnings` (as lintian
  runs it) without a single warning, and has the sections NAME, SYNOPSIS, DESCRIPTION, OPTIONS,
  EXIT STATUS, ENVIRONMENT, FILES and EXAMPLES;
- every switch the usage text names (-d, +d, --c, +log, -7dl, --version, ...) is in the page's
  OPTIONS section as it renders, whole, and in the page's source with each "-" written "\\-", the
  hyphen-minus a shell takes (a bare "-" is a hyphen, which groff may render as U+2010).

Prints every problem found and exits 1 when there was one.
"""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

PROGRAMS = ("quorvel", "tallisk")
SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES")
# A switch of a usage text: "+" or "-" or "--", then a letter or digit, standing on its own
# ("-e", "+log", "-7dl", "--insecure-imap"; not the "-" of "e-mail" or the "--" of a rule line).
SWITCH = re.compile(r"(?<![\w+-])(?:--|[-+])[A-Za-z0-9][\w-]*")

problems = []


def problem(text):
    problems.append(text)
    print("FAIL: " + text, flush=True)


def program_environment(work, program):
    """No display, Qt's offscreen platform, and a home and settings folder nobody else uses."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    home = work / f"home-{program}"
    config = work / f"config-{program}"
    for folder in (home, config):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
    env.update(QT_QPA_PLATFORM="offscreen", HOME=str(home), XDG_CONFIG_HOME=str(config))
    return env, home, config


def run_program(exe, args, env):
    return subprocess.run([str(exe)] + args, capture_output=True, text=True, env=env, timeout=60)


def usage_text(work, program, exe, version):
    """The usage text `--help` prints, after checking -h and --version alike; None when it failed."""
    env, home, config = program_environment(work, program)
    answers = {}
    for switch in ("--help", "-h", "--version"):
        r = run_program(exe, [switch], env)
        answers[switch] = r.stdout
        if r.returncode != 0 or r.stderr:
            problem(f"{program} {switch} ended with {r.returncode}, said on stderr: {r.stderr!r}")
    if not answers["--help"].strip():
        problem(f"{program} --help printed nothing")
    if answers["-h"] != answers["--help"]:
        problem(f"{program} -h and --help print different texts")
    if answers["--version"] != f"{program} {version}\n":
        problem(f"{program} --version printed {answers['--version']!r}, not '{program} {version}'")
    for folder in (home, config):
        written = sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))
        if written:
            problem(f"{program} --help / --version wrote into {folder.name}: {written}")
    return answers["--help"] or None


def render(page, warnings):
    """The page as `man` shows it (plain text, 80 columns), or with `warnings` its warnings only."""
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANROFFSEQ="")
    env.pop("MAN_KEEP_FORMATTING", None)
    args = ["man", "-E", "UTF-8", "-l", "-Tutf8"]
    if warnings:
        # What lintian runs: formatted to troff's output, which is thrown away; the warnings stay.
        return subprocess.run(args[:1] + ["--warnings"] + args[1:] + ["-Z", str(page)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
    formatted = subprocess.run(args + [str(page)], capture_output=True, text=True, env=env)
    # Bold and underline come as overstrikes ("x\bx", "_\bx"): keep the last character of each.
    formatted.stdout = re.sub(r".\x08", "", formatted.stdout)
    return formatted


def section(text, name):
    """The body of section `name` of a rendered page (up to the next heading)."""
    match = re.search(rf"^{re.escape(name)}\n(.*?)(?=^\S)", text, re.MULTILINE | re.DOTALL)
    return match.group(1) if match else None


def check_page(build, program, usage):
    page = build / "doc" / f"{program}.1"
    if not page.is_file():
        problem(f"the build made no manual page {page}")
        return
    r = render(page, warnings=True)
    if r.returncode != 0 or r.stderr.strip():
        problem(f"man --warnings on {page.name} (exit {r.returncode}):\n{r.stderr}")
    r = render(page, warnings=False)
    if r.returncode != 0 or not r.stdout.strip():
        problem(f"man -l {page.name} ended with {r.returncode}: {r.stderr.strip()}")
        return
    # groff gives "\-" as U+2212 where the system does not map it to "-"; the typographic hyphen
    # U+2010 of a bare "-" stays what it is, and fails below.
    text = r.stdout.replace("\u2212", "-")
    for name in SECTIONS:
        if section(text, name) is None:
            problem(f"{page.name} has no section {name}")
    options = section(text, "OPTIONS") or ""
    source = page.read_text(encoding="utf-8")
    switches = sorted(set(SWITCH.findall(usage or "")))
    if usage and not switches:
        problem(f"found no switch in the usage text of {program}")
    for switch in switches:
        if not re.search(rf"(?<![\w+-]){re.escape(switch)}(?![\w-])", options):
            problem(f"{page.name}: the switch {switch} of '{program} --help' is not under OPTIONS")
        troff = switch.replace("-", "\\-")
        if not re.search(rf"(?<![\w+])(?<!\\-){re.escape(troff)}(?!\w)(?!\\-)", source):
            problem(f"{page.name}: the switch {switch} is not written {troff} in the page's source")
    print(f"{page.name}: {len(switches)} switches of the usage text under OPTIONS: {' '.join(switches)}")


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    build, work = Path(sys.argv[1]), Path(sys.argv[2])
    version = sys.argv[3]
    exes = dict(zip(PROGRAMS, (Path(a) for a in sys.argv[4:6])))
    if shutil.which("man") is None:
        problem("man is missing (scripts/install-deps installs man-db)")
        return 1
    work.mkdir(parents=True, exist_ok=True)
    for program, exe in exes.items():
        usage = usage_text(work, program, exe, version)
        check_page(build, program, usage)
    if problems:
        print(f"{len(problems)} problem(s) found in the manual pages", file=sys.stderr)
        return 1
    print("the manual pages render cleanly and name every switch of the usage texts")
    return 0


if __name__ == "__main__":
    sys.exit(main())
