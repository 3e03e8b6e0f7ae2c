#!/usr/bin/env python3
"""Checks the desktop integration files in packaging/ and what `cmake --install` puts under a prefix.

    check_install.py <source folder> <build folder> <work folder> <project version>

1. desktop-file-validate passes each .desktop entry (hints are allowed, warnings and errors are not),
   and appstreamcli validate --no-net passes each metainfo file; every lintian override says why
   in a comment above it.
2. Entry, icon and metainfo of each program agree: the id, the icon name, the launchable, the program
   named by Exec, the MIME types (all of them known to shared-mime-info), and the newest release is
   the project's version.
3. `cmake --install` into a DESTDIR below the work folder installs exactly the two programs, their
   manual pages, the six desktop files and the lintian overrides (documentation aside), the data
   files unchanged, the manual pages compressed without a name or time stamp and with the project's
   version, the programs without a run path into the build tree; appstreamcli validate-tree accepts
   the installed tree.

Prints every problem found and exits 1 when there was one.
"""
import configparser
import gzip
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

PREFIX = "usr"
PACKAGE = "quorvel-tallisk"
LINTIAN_OVERRIDES = f"{PREFIX}/share/lintian/overrides/{PACKAGE}"
APPS = {
    "quorvel": "io.github.quorveltallisk.quorvel",
    "tallisk": "io.github.quorveltallisk.tallisk",
}
# What shared-mime-info defines; a type missing there would be one we made up.
MIME_DATABASE = Path("/usr/share/mime/packages/freedesktop.org.xml")

problems = []


def problem(text):
    problems.append(text)
    print("FAIL: " + text, flush=True)


def run(args, env=None):
    # The validators' messages are read below, so they must not come translated.
    env = dict(os.environ if env is None else env, LC_ALL="C.UTF-8")
    return subprocess.run(args, capture_output=True, text=True, env=env)


def manual_page(program):
    return f"{PREFIX}/share/man/man1/{program}.1.gz"


def expected_files():
    files = {f"{PREFIX}/bin/{program}" for program in APPS}
    files |= {manual_page(program) for program in APPS}
    files.add(LINTIAN_OVERRIDES)
    for app_id in APPS.values():
        files |= set(data_files(app_id).values())
    return files


def data_files(app_id):
    """Source file name in packaging/ -> installed path below the DESTDIR."""
    return {
        f"{app_id}.desktop": f"{PREFIX}/share/applications/{app_id}.desktop",
        f"{app_id}.svg": f"{PREFIX}/share/icons/hicolor/scalable/apps/{app_id}.svg",
        f"{app_id}.metainfo.xml": f"{PREFIX}/share/metainfo/{app_id}.metainfo.xml",
    }


def validate_sources(packaging):
    for tool in ("desktop-file-validate", "appstreamcli"):
        if shutil.which(tool) is None:
            problem(f"{tool} is missing (scripts/install-deps installs it)")
            return
    for app_id in APPS.values():
        desktop = packaging / f"{app_id}.desktop"
        r = run(["desktop-file-validate", str(desktop)])
        output = (r.stdout + r.stderr).strip()
        if output:
            print(output)
        # desktop-file-validate answers 0 on warnings; a warning here is a defect all the same.
        bad = [line for line in output.splitlines() if ": error: " in line or ": warning: " in line]
        if r.returncode != 0 or bad:
            problem(f"desktop-file-validate rejects {desktop.name}")

        metainfo = packaging / f"{app_id}.metainfo.xml"
        r = run(["appstreamcli", "validate", "--no-net", "--no-color", str(metainfo)])
        print((r.stdout + r.stderr).strip())
        if r.returncode != 0:
            problem(f"appstreamcli validate rejects {metainfo.name}")


def check_overrides(packaging):
    """Each override of packaging/lintian-overrides follows a comment that says why."""
    lines = (packaging / "lintian-overrides").read_text(encoding="utf-8").splitlines()
    previous = ""
    for number, line in enumerate(lines, 1):
        text = line.strip()
        if text and not text.startswith("#") and not previous.startswith("#"):
            problem(f"lintian-overrides:{number}: no comment above {text!r} says why")
        previous = text


def check_manual_page(installed, build, program, project_version):
    data = installed.read_bytes()
    # gzip header: ID1 ID2 CM FLG MTIME(4); FNAME is bit 3 of FLG. gzip -n leaves both out.
    if data[:2] != b"\x1f\x8b":
        problem(f"{manual_page(program)} is not gzip-compressed")
        return
    if data[3] & 0x08 or data[4:8] != b"\0\0\0\0":
        problem(f"{manual_page(program)} keeps a file name or time stamp (compress with gzip -n)")
    page = gzip.decompress(data)
    built = build / "doc" / f"{program}.1"
    if not built.is_file() or page != built.read_bytes():
        problem(f"{manual_page(program)} is not the page the build made ({built})")
    text = page.decode("utf-8", errors="replace")
    if f"{program} {project_version}" not in text or "@PROJECT_VERSION@" in text:
        problem(f"{manual_page(program)} does not give the version as {program} {project_version}")


def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def known_mime_types():
    if not MIME_DATABASE.is_file():
        return None
    ns = "{http://www.freedesktop.org/standards/shared-mime-info}"
    root = ET.parse(MIME_DATABASE).getroot()
    types = set()
    for node in root.iter(f"{ns}mime-type"):
        types.add(node.get("type"))
        types |= {alias.get("type") for alias in node.iter(f"{ns}alias")}
    return types


def version_key(text):
    return [int(part) if part.isdigit() else part for part in text.replace("-", ".").split(".")]


def check_agreement(packaging, project_version):
    known = known_mime_types()
    if known is None:
        problem(f"no shared-mime-info database at {MIME_DATABASE}")
    for program, app_id in APPS.items():
        entry = desktop_entry(packaging / f"{app_id}.desktop")
        meta = ET.parse(packaging / f"{app_id}.metainfo.xml").getroot()
        where = f"{app_id}.desktop"

        if entry.get("Icon") != app_id:
            problem(f"{where}: Icon={entry.get('Icon')}, but the icon installed is {app_id}.svg")
        exec_words = entry.get("Exec", "").split()
        if not exec_words or exec_words[0] != program:
            problem(f"{where}: Exec={entry.get('Exec')} does not start {program}")
        if entry.get("TryExec", program) != program:
            problem(f"{where}: TryExec={entry.get('TryExec')} is not {program}")

        if meta.findtext("id") != app_id:
            problem(f"{app_id}.metainfo.xml: id is {meta.findtext('id')!r}")
        if meta.findtext("launchable[@type='desktop-id']") != f"{app_id}.desktop":
            problem(f"{app_id}.metainfo.xml: launchable is not {app_id}.desktop")
        if [b.text for b in meta.iterfind("provides/binary")] != [program]:
            problem(f"{app_id}.metainfo.xml: provides/binary is not {program}")

        # Software centres read the metainfo's types, file managers the entry's: both must say the same.
        entry_types = {t for t in entry.get("MimeType", "").split(";") if t}
        meta_types = {t.text for t in meta.iterfind("provides/mediatype")}
        if entry_types != meta_types:
            problem(f"{app_id}: MimeType {sorted(entry_types)} differs from mediatype {sorted(meta_types)}")
        if known is not None:
            for t in sorted(entry_types - known):
                problem(f"{where}: MIME type {t} is not one shared-mime-info defines")

        releases = [r.get("version") for r in meta.iterfind("releases/release")]
        newest = max(releases, key=version_key) if releases else None
        if newest != project_version:
            problem(f"{app_id}.metainfo.xml: newest release is {newest}, the project is at "
                    f"{project_version}; add a <release> for it")


def installed_files(destdir):
    found = set()
    for path in destdir.rglob("*"):
        if path.is_file() or path.is_symlink():
            found.add(path.relative_to(destdir).as_posix())
    return found


def check_install(packaging, build, work, project_version):
    destdir = work / "destdir"
    shutil.rmtree(destdir, ignore_errors=True)
    env = dict(os.environ, DESTDIR=str(destdir))
    r = run(["cmake", "--install", str(build), "--prefix", f"/{PREFIX}"], env=env)
    if r.returncode != 0:
        print(r.stdout + r.stderr)
        problem("cmake --install failed")
        return

    found = installed_files(destdir)
    expected = expected_files()
    for path in sorted(expected - found):
        problem(f"not installed: {path}")
    for path in sorted(found - expected):
        if not path.startswith(f"{PREFIX}/share/doc/"):
            problem(f"installed, but not expected: {path}")

    for app_id in APPS.values():
        for source, target in data_files(app_id).items():
            installed = destdir / target
            if installed.is_file() and installed.read_bytes() != (packaging / source).read_bytes():
                problem(f"{target} differs from packaging/{source}")
    overrides = destdir / LINTIAN_OVERRIDES
    if overrides.is_file() and overrides.read_bytes() != (packaging / "lintian-overrides").read_bytes():
        problem(f"{LINTIAN_OVERRIDES} differs from packaging/lintian-overrides")

    for program in APPS:
        if (destdir / manual_page(program)).is_file():
            check_manual_page(destdir / manual_page(program), build, program, project_version)
        binary = destdir / PREFIX / "bin" / program
        if not binary.is_file():
            continue
        if not os.access(binary, os.X_OK):
            problem(f"{PREFIX}/bin/{program} is not executable")
        r = run(["readelf", "-d", str(binary)])
        if r.returncode != 0:
            problem(f"readelf cannot read {PREFIX}/bin/{program}: {r.stderr.strip()}")
        elif "(RUNPATH)" in r.stdout or "(RPATH)" in r.stdout:
            # The installed program must find its libraries the system's way, never in a build tree.
            problem(f"{PREFIX}/bin/{program} keeps a run path: "
                    + " ".join(l.strip() for l in r.stdout.splitlines() if "PATH" in l))

    if shutil.which("appstreamcli"):
        r = run(["appstreamcli", "validate-tree", "--no-net", "--no-color", str(destdir / PREFIX)])
        print((r.stdout + r.stderr).strip())
        if r.returncode != 0:
            problem("appstreamcli validate-tree rejects the installed tree")


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    source, build, work = (Path(a) for a in sys.argv[1:4])
    project_version = sys.argv[4]
    packaging = source / "packaging"
    work.mkdir(parents=True, exist_ok=True)

    validate_sources(packaging)
    check_overrides(packaging)
    check_agreement(packaging, project_version)
    check_install(packaging, build, work, project_version)

    if problems:
        print(f"{len(problems)} problem(s) found", file=sys.stderr)
        return 1
    print("desktop entries, metainfo, lintian overrides and the installed tree are fine")
    return 0


if __name__ == "__main__":
    sys.exit(main())
