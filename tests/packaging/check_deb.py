#!/usr/bin/env python3
"""Checks the Debian package: its control fields, its file list, and what lintian says of it.

    check_deb.py <build folder> <work folder> <project version> [package.deb]

Without a package file it builds one first, with cpack and the build folder's CPackConfig.cmake, into
<work folder>/package (the build folder keeps no package of it). Then:
- Package, Version (the project's, with a Debian revision), Architecture (this machine's), a
  Maintainer with an address, and Depends found from the shared libraries: Qt Widgets, libcurl,
  libzip and libarchive among them;
- the file list is the two programs, their manual pages, the six desktop files and the lintian
  overrides, and in the documentation folder the copyright file and the changelog, all owned by
  root, programs 0755 and data 0644, the programs stripped; the changelog's latest entry is for
  this version and signed by the Maintainer;
- lintian reports no error and no warning (its informational tags are allowed).

Prints every problem found and exits 1 when there was one.
"""
import gzip
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_install import APPS, PACKAGE, PREFIX, expected_files  # noqa: E402

DOCS = (f"{PREFIX}/share/doc/{PACKAGE}/copyright", f"{PREFIX}/share/doc/{PACKAGE}/changelog.Debian.gz")
# Libraries both programs link; shlibdeps must have turned each into a dependency.
LIBRARY_PACKAGES = ("libqt6core6", "libqt6gui6", "libqt6widgets6", "libcurl", "libzip", "libarchive")

problems = []


def problem(text):
    problems.append(text)
    print("FAIL: " + text, flush=True)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def build_package(build, work):
    out = work / "package"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    r = run(["cpack", "--config", str(build / "CPackConfig.cmake"), "-G", "DEB", "-B", str(out)])
    print(r.stdout + r.stderr)
    if r.returncode != 0:
        problem("cpack failed")
        return None
    debs = sorted(out.glob("*.deb"))
    if len(debs) != 1:
        problem(f"cpack made {[d.name for d in debs]}, not one package")
        return None
    return debs[0]


def control_field(deb, name):
    r = run(["dpkg-deb", "-f", str(deb), name])
    return r.stdout.strip() if r.returncode == 0 else ""


def dependency_names(field):
    """'a (>= 1), b | c' -> ['a', 'b', 'c']"""
    names = []
    for group in field.split(","):
        for alternative in group.split("|"):
            words = alternative.split()
            if words:
                names.append(words[0].split(":")[0])
    return names


def check_control(deb, version):
    print(run(["dpkg-deb", "--info", str(deb)]).stdout)
    if control_field(deb, "Package") != PACKAGE:
        problem(f"Package is {control_field(deb, 'Package')!r}, not {PACKAGE}")
    if not control_field(deb, "Version").startswith(version + "-"):
        problem(f"Version {control_field(deb, 'Version')!r} is not {version} with a Debian revision")
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    if control_field(deb, "Architecture") != arch:
        problem(f"Architecture is {control_field(deb, 'Architecture')!r}, this machine's is {arch}")
    if not re.fullmatch(r"[^<>]+ <[^<>@ ]+@[^<>@ ]+>", control_field(deb, "Maintainer")):
        problem(f"Maintainer {control_field(deb, 'Maintainer')!r} is not \"Name <address>\"")
    depends = dependency_names(control_field(deb, "Depends"))
    for library in LIBRARY_PACKAGES:
        if not any(name.startswith(library) for name in depends):
            problem(f"Depends names no {library}* package: {control_field(deb, 'Depends')!r}")
    if "xdg-utils" not in dependency_names(control_field(deb, "Recommends")):
        problem("xdg-utils is not recommended")


def check_files(deb, work):
    r = run(["dpkg-deb", "--contents", str(deb)])
    print(r.stdout)
    if r.returncode != 0:
        problem(f"dpkg-deb cannot list {deb.name}: {r.stderr.strip()}")
        return
    files = {}
    for line in r.stdout.splitlines():
        # -rwxr-xr-x root/root   1234 2026-01-01 00:00 ./usr/bin/quorvel
        fields = line.split(None, 5)
        if len(fields) < 6 or fields[0].startswith("d"):
            continue
        path = fields[5].split(" -> ")[0].removeprefix("./")
        files[path] = (fields[0], fields[1])

    expected = expected_files() | set(DOCS)
    for path in sorted(expected - files.keys()):
        problem(f"missing from the package: {path}")
    for path in sorted(files.keys() - expected):
        if not path.startswith(f"{PREFIX}/share/doc/"):
            problem(f"in the package, but not expected: {path}")

    programs = {f"{PREFIX}/bin/{program}" for program in APPS}
    for path, (mode, owner) in sorted(files.items()):
        if owner != "root/root":
            problem(f"{path} belongs to {owner}")
        wanted = "-rwxr-xr-x" if path in programs else "-rw-r--r--"
        if path in expected and mode != wanted:
            problem(f"{path} has mode {mode}, not {wanted}")

    unpacked = work / "unpacked"
    shutil.rmtree(unpacked, ignore_errors=True)
    run(["dpkg-deb", "--extract", str(deb), str(unpacked)])
    check_changelog(deb, unpacked / DOCS[1])
    for path in sorted(programs):
        binary = unpacked / path
        if not binary.is_file():
            continue
        sections = run(["readelf", "-S", "-W", str(binary)]).stdout
        if ".debug_info" in sections or ".symtab" in sections:
            problem(f"{path} is not stripped")


def check_changelog(deb, changelog):
    """The latest entry names the package and its version, and is signed by the Maintainer."""
    if not changelog.is_file():
        return
    lines = gzip.decompress(changelog.read_bytes()).decode("utf-8").splitlines()
    version = control_field(deb, "Version")
    heading = re.match(r"(\S+) \(([^)]+)\) ", lines[0] if lines else "")
    if not heading or heading.groups() != (PACKAGE, version):
        problem(f"the changelog's latest entry is {lines[:1]}, not one for {PACKAGE} {version}: "
                "add an entry to packaging/changelog.Debian.in")
    trailer = next((line for line in lines if line.startswith(" -- ")), "")
    if not trailer.startswith(f" -- {control_field(deb, 'Maintainer')}  "):
        problem(f"the changelog's latest entry is signed {trailer!r}, not by the Maintainer")


def check_lintian(deb):
    """Errors and warnings fail; the informational, pedantic and experimental tags do not."""
    # --info explains each tag found, which is what the log of a failed run needs.
    r = run(["lintian", "--info", "--display-info", str(deb)])
    output = (r.stdout + r.stderr).strip()
    print(output)
    findings = [line for line in output.splitlines() if re.match(r"[EW]: ", line)]
    for line in findings:
        problem(f"lintian: {line}")
    # lintian ends with 1 when it found an error, listed above; any other way it fails is ours too.
    if r.returncode != 0 and not findings:
        problem(f"lintian ended with {r.returncode}")


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 2
    build, work = Path(sys.argv[1]), Path(sys.argv[2])
    version = sys.argv[3]
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "readelf", "lintian"):
        if shutil.which(tool) is None:
            problem(f"{tool} is missing (scripts/install-deps installs it)")
    if problems:
        return 1
    work.mkdir(parents=True, exist_ok=True)

    deb = Path(sys.argv[4]) if len(sys.argv) == 5 else build_package(build, work)
    if deb is not None:
        check_control(deb, version)
        check_files(deb, work)
        check_lintian(deb)

    if problems:
        print(f"{len(problems)} problem(s) found in the package", file=sys.stderr)
        return 1
    print(f"{deb} is fine")
    return 0


if __name__ == "__main__":
    sys.exit(main())
