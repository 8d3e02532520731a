"""Makes build/release/axsetup-<version>.zip from the commit checked out (see tools/release).

The zip holds the exe, the licence and its notices, the README, the changelog, the manual that
the README links to (docs/) and the sample installer's sources, under one folder, with SHA256SUMS over every other file. Two runs from two
clones of one commit give the same bytes: the exe is reproducible (tools/test checks it), the
other files are read from the commit itself, and every entry has the commit's time, fixed
attributes, no extra field and one compressor (Python's zlib at level 9), in sorted order.
"""

import hashlib
import pathlib
import re
import shutil
import subprocess
import sys
import time
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "build" / "release"
# Beside the exe; the README's links lead into docs/, so the manual goes with it.
SHIPPED = ["LICENSE", "THIRD-PARTY-NOTICES.txt", "README.md", "CHANGELOG.md"]
FOLDERS = ["docs", "examples/nsis"]


def git(*args, text=True):
    return subprocess.run(["git", *args], cwd=ROOT, check=True, capture_output=True,
                          text=text).stdout


def fail(message):
    print("tools/release: " + message, file=sys.stderr)
    sys.exit(1)


def committed_files():
    """Every shipped file but the exe, as the commit holds it, by its name in the zip."""
    files = {}
    names = SHIPPED + git("ls-files", "-z", "--", *FOLDERS).split("\0")
    for name in filter(None, names):
        files[name] = git("cat-file", "blob", "HEAD:" + name, text=False)
    return files


def build_exe():
    # The exe's own configuration, as the Windows preset's build of it, in a fresh directory.
    build = OUT / "exe"
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                    "-DCMAKE_TOOLCHAIN_FILE=" + str(ROOT / "cmake" / "mingw-i686-win32.cmake"),
                    "-DCMAKE_BUILD_TYPE=MinSizeRel", "-DAXSETUP_EXE_ONLY=ON",
                    "-DAXSETUP_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build)], check=True, stdout=subprocess.DEVNULL)
    return (build / "axsetup.exe").read_bytes()


def main():
    # What a release holds is what a commit holds: nothing changed or added beside it.
    changed = git("status", "--porcelain")
    if changed:
        fail("the tree differs from its commit; commit or stash first:\n" + changed)
    cmake = (ROOT / "CMakeLists.txt").read_text()
    found = re.search(r"project\(axsetup VERSION (\d+\.\d+\.\d+)", cmake)
    if not found:
        fail("no project version in CMakeLists.txt")
    version = found.group(1)
    # A zip's times are local times without a zone: the commit's, in UTC, wherever it is made.
    stamp = time.gmtime(int(git("log", "-1", "--format=%ct").strip()))
    date_time = max(stamp[:6], (1980, 1, 1, 0, 0, 0))

    shutil.rmtree(OUT, ignore_errors=True)
    OUT.mkdir(parents=True)
    files = committed_files()
    files["axsetup.exe"] = build_exe()
    files["SHA256SUMS"] = "".join(
        "%s  %s\n" % (hashlib.sha256(files[name]).hexdigest(), name)
        for name in sorted(files)).encode()

    folder = "axsetup-" + version
    path = OUT / (folder + ".zip")
    with zipfile.ZipFile(path, "w") as archive:
        for name in sorted(files):
            entry = zipfile.ZipInfo(folder + "/" + name, date_time)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the mode below is read
            entry.external_attr = 0o100644 << 16  # a plain file, rw-r--r--
            archive.writestr(entry, files[name], compresslevel=9)
    digest = hashlib.sha256(path.read_bytes()).hexdigest()
    print("%s (%d bytes, %d files, sha256 %s)" % (path.relative_to(ROOT), path.stat().st_size,
                                                 len(files), digest))


if __name__ == "__main__":
    main()
