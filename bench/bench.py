"""Benchmarks axsetup.exe under Wine against reference programs that make the same system calls
bare, side by side in one run, and prints a Markdown table with the machine it ran on.

All timing happens inside Wine, in benchtool.exe, which runs a plan of command lines in the
order given here: program and reference interleaved (A B B A ...), so drift hits both alike.
Run by tools/bench, which builds everything first.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH_DIR)
BUILD = os.path.join(REPO, "build", "bench")
WINE_ROOT = os.path.join(BUILD, "wine")
PREFIX = os.path.join(WINE_ROOT, "prefix")
DRIVE_C = os.path.join(PREFIX, "drive_c")
WORK = os.path.join(DRIVE_C, "bench")
IN_PREFIX = os.path.join(REPO, "tests", "wine", "in_prefix")
sys.path.insert(0, os.path.join(REPO, "tests", "wine"))

from display import Display  # noqa: E402

# DLLs that come with every Windows; anything else would have to ship beside the exe.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "msvcrt.dll", "gdi32.dll",
               "shell32.dll", "ole32.dll", "oleaut32.dll", "comctl32.dll", "shlwapi.dll",
               "version.dll", "psapi.dll", "ntdll.dll"}
TARGET_RATIO = 1.10
TARGET_GROWTH = 1.5
TARGET_SIZE = 256 * 1024
WARM_UP_FILES = 100


def log(text):
    print(text, file=sys.stderr, flush=True)


def win(*parts):
    return "C:\\" + "\\".join(parts)


def unix(win_path):
    assert win_path[:3] == "C:\\"
    return os.path.join(DRIVE_C, *win_path[3:].split("\\"))


class Wine:
    def __init__(self, display):
        env = dict(os.environ, WINE_TEST_ROOT=WINE_ROOT)
        subprocess.run([IN_PREFIX, "--setup"], check=True, env=env)
        if os.path.exists(os.path.join(PREFIX, "dosdevices", "z:")):
            raise RuntimeError("the benchmark prefix has a Z: drive")
        self.env = dict(os.environ)
        lang = "zh_CN.UTF-8" if "zh_CN.utf8" in subprocess.run(
            ["locale", "-a"], stdout=subprocess.PIPE, text=True).stdout else "C.UTF-8"
        self.env.update({"WINEPREFIX": PREFIX, "DISPLAY": display.name, "WINEDEBUG": "-all",
                         "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
                         "LANG": lang, "LC_ALL": lang})
        # A persistent server: no wine start pays for bringing it up.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        # Without a window manager Wine waits 2 s for a closed box's withdrawn state, which
        # would dwarf what the purge does after the answer; unmanaged windows close at once.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                        "/t", "REG_SZ", "/d", "N", "/f"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def plan(self, lines):
        """Runs plan lines (kind, argument) in benchtool; returns (exit code, ms, extra) each."""
        with open(os.path.join(WORK, "plan.txt"), "w", encoding="utf-8", newline="\r\n") as f:
            for kind, argument in lines:
                f.write("%s %s\n" % (kind, argument))
        out = subprocess.run(["wine", win("bench", "benchtool.exe"), win("bench", "plan.txt")],
                             env=self.env, cwd=WORK, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True, timeout=3600).stdout.decode()
        results = {}
        for line in out.splitlines():
            fields = line.split()
            if len(fields) >= 2 and fields[1] == "fail":
                raise RuntimeError("plan line %r failed: %s" % (lines[int(fields[0])], fields[2]))
            if len(fields) == 4:
                results[int(fields[0])] = (int(fields[1]), float(fields[2]), fields[3])
        if len(results) != len(lines):
            raise RuntimeError("benchtool answered %d of %d plan lines" % (len(results), len(lines)))
        return [results[i] for i in range(len(lines))]

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)


def interleave(a, b, runs):
    """Plan lines for runs of a and b each, alternating which goes first."""
    lines = []
    for k in range(runs):
        lines += [a, b] if k % 2 == 0 else [b, a]
    return lines


def split_times(lines, results, a):
    """The times of the lines equal to a, and of the others."""
    mine = [r[1] for l, r in zip(lines, results) if l == a]
    other = [r[1] for l, r in zip(lines, results) if l != a]
    return mine, other


def check_exit_codes(lines, results):
    for line, result in zip(lines, results):
        if result[0] != 0:
            raise RuntimeError("%r exited with %d" % (line, result[0]))


def place(exe, *parts):
    """Copies an exe to a directory of the prefix; returns its Windows path."""
    path = win(*parts)
    os.makedirs(os.path.dirname(unix(path)), exist_ok=True)
    shutil.copy(exe, unix(path))
    return path


# --- purge directories ----------------------------------------------------------------------

def is_read_only(i):
    return i % 10 == 0


def is_hidden(i):
    return i % 7 == 3


def make_installation(win_dir, files):
    """Fills a fresh directory with files, one in ten read-only, one in seven hidden. Wine takes
    read-only from the Unix write bits and hidden from the user.DOSATTRIB attribute."""
    path = unix(win_dir)
    if os.path.exists(path):
        shutil.rmtree(path)
    os.makedirs(path)
    data = b"installed file contents\r\n" * 4
    for i in range(files):
        name = os.path.join(path, "file%06d.dat" % i)
        fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.write(fd, data)
        os.close(fd)
        if is_hidden(i):
            os.setxattr(name, "user.DOSATTRIB", b"0x2")
        if is_read_only(i):
            os.chmod(name, 0o444)


def expected_counts(files):
    return (files, sum(map(is_read_only, range(files))), sum(map(is_hidden, range(files))))


# --- the measures --------------------------------------------------------------------------

def measure_startup(wine, exe, ref, runs):
    a = ("run", place(exe, "bench", "start", "axsetup.exe"))
    b = ("run", place(ref, "bench", "start", "ref_startup.exe"))
    lines = [a, b, b, a] + interleave(a, b, runs)  # the first four warm the caches
    results = wine.plan(lines)
    check_exit_codes(lines, results)
    return split_times(lines[4:], results[4:], a)


def write_settings(path, entries):
    with open(path, "wb") as f:
        f.write(b"[RegActiveX]\r\n")
        for n in range(1, entries + 1):
            f.write(b"AX%d=controls\\ctl%05d.ocx\r\n" % (n, n))


def measure_scan(wine, exe, ref, entries, runs, memory_runs):
    a = ("run", place(exe, "bench", "scan", "axsetup.exe") + " /R")
    b = ("run", place(ref, "bench", "scan", "ref_scan.exe"))
    for name in ("axsetup.ini", "ref_scan.ini"):
        write_settings(os.path.join(WORK, "scan", name), entries)
    # Nothing may be started: the listed controls are missing, the registration program is not.
    if os.path.exists(os.path.join(WORK, "scan", "controls")):
        raise RuntimeError("the scan's controls exist")
    if not any(n.lower() == "regsvr32.exe"
               for n in os.listdir(os.path.join(DRIVE_C, "windows", "syswow64"))):
        raise RuntimeError("the prefix has no RegSvr32.exe")
    lines = [a, b] + interleave(a, b, runs)
    mem_a = ("memory", a[1])
    mem_b = ("memory", b[1])
    lines += interleave(mem_a, mem_b, memory_runs)
    results = wine.plan(lines)
    check_exit_codes(lines, results)
    timed = 2 + 2 * runs
    times = split_times(lines[2:timed], results[2:timed], a)
    peaks = ([int(r[2]) for l, r in zip(lines[timed:], results[timed:]) if l == mem_a],
             [int(r[2]) for l, r in zip(lines[timed:], results[timed:]) if l == mem_b])
    return times, peaks


def probe_attributes(wine):
    """Checks that the files made on the Linux side look to Wine as intended, and that DeleteFile
    refuses the read-only ones before their attribute is changed."""
    files = 200
    directory = win("bench", "probe")
    make_installation(directory, files)
    (_, _, found), = wine.plan([("probe", directory)])
    listed, read_only, hidden, refused = map(int, found.split("/"))
    if (listed, read_only, hidden) != expected_counts(files) or refused != read_only:
        raise RuntimeError("Wine sees files/read-only/hidden/refused %s, expected %d/%d/%d/%d"
                           % (found, *expected_counts(files), expected_counts(files)[1]))
    shutil.rmtree(unix(directory))
    return found


def measure_purge(wine, exe, ref, files, runs):
    program = place(exe, "bench", "purge", "axsetup.exe")
    reference = place(ref, "bench", "purge", "ref_purge.exe")

    def pair(k, size):
        lines = [("answer", program + " /U" + win("bench", "purge", "a%d_%d" % (files, k))),
                 ("answer", reference + " /U" + win("bench", "purge", "r%d_%d" % (files, k)))]
        for _, line in lines:
            make_installation(line.split(" /U", 1)[1], size)
        return lines if k % 2 == 0 else lines[::-1]

    lines = pair(0, WARM_UP_FILES)  # warms the caches, not counted
    for k in range(1, runs + 1):
        lines += pair(k, files)
    os.sync()  # so that writing back the new files does not overlap the timed deletions
    results = wine.plan(lines)
    check_exit_codes(lines, results)
    for _, line in lines:
        if os.path.exists(unix(line.split(" /U", 1)[1])):
            raise RuntimeError("%s was not removed" % line)
    mine = [r[1] for l, r in zip(lines[2:], results[2:]) if l[1].startswith(program)]
    other = [r[1] for l, r in zip(lines[2:], results[2:]) if l[1].startswith(reference)]
    return mine, other


def imports(exe):
    out = subprocess.run(["i686-w64-mingw32-objdump", "-p", exe], stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    return re.findall(r"DLL Name: (\S+)", out)


# --- the report ----------------------------------------------------------------------------

def median(values):
    return statistics.median(values)


def spread(values):
    return "%.1f–%.1f" % (min(values), max(values))


def verdict(ok):
    return "yes" if ok else "**no**"


def machine():
    with open("/proc/cpuinfo") as f:
        models = re.findall(r"^model name\s*:\s*(.*)$", f.read(), re.M)
    wine_version = subprocess.run(["wine", "--version"], stdout=subprocess.PIPE,
                                  text=True).stdout.strip()
    return "nproc %s; CPU %s; %s" % (os.cpu_count(), models[0] if models else "unknown",
                                     wine_version)


def revision():
    def git(*args):
        return subprocess.run(["git", "-C", REPO] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout.strip()
    dirty = git("status", "--porcelain", "--", "src", "CMakeLists.txt", "CMakePresets.json")
    return "commit %s%s" % (git("rev-parse", "--short", "HEAD") or "unknown",
                            ", src/ or build files modified" if dirty else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--exe", default=os.path.join(REPO, "build", "windows", "axsetup.exe"),
                        help="the axsetup.exe to measure")
    parser.add_argument("--refs", default=os.path.join(BUILD, "build"),
                        help="where the reference programs and benchtool.exe were built")
    parser.add_argument("--startup-runs", type=int, default=40)
    parser.add_argument("--scan-entries", type=int, default=10000)
    parser.add_argument("--scan-runs", type=int, default=11)
    parser.add_argument("--purge", default="0:7,1000:15,10000:9,100000:3",
                        help="FILES:RUNS of each purge size; 0 times what a purge costs besides "
                        "its files")
    args = parser.parse_args()
    refs = {n: os.path.join(args.refs, n + ".exe")
            for n in ("benchtool", "ref_startup", "ref_scan", "ref_purge")}
    purge_sizes = [tuple(map(int, s.split(":"))) for s in args.purge.split(",")]

    exe_imports = imports(args.exe)
    for name in ("ref_startup", "ref_scan", "ref_purge"):
        if sorted(map(str.lower, imports(refs[name]))) != sorted(map(str.lower, exe_imports)):
            raise RuntimeError("%s imports %s, axsetup.exe %s"
                               % (name, imports(refs[name]), exe_imports))

    display = Display()
    wine = None
    try:
        wine = Wine(display)
        if os.path.exists(WORK):
            shutil.rmtree(WORK)
        os.makedirs(WORK)
        shutil.copy(refs["benchtool"], WORK)

        log("bench: start-up, %d runs each" % args.startup_runs)
        startup = measure_startup(wine, args.exe, refs["ref_startup"], args.startup_runs)
        log("bench: settings scan, %d entries, %d runs each" % (args.scan_entries, args.scan_runs))
        scan, peaks = measure_scan(wine, args.exe, refs["ref_scan"], args.scan_entries,
                                   args.scan_runs, 1)
        log("bench: file attributes as Wine sees them")
        probe = probe_attributes(wine)
        purges = []
        for files, runs in purge_sizes:
            log("bench: purge, %d files, %d runs each" % (files, runs))
            purges.append((files, runs, measure_purge(wine, args.exe, refs["ref_purge"], files,
                                                      runs)))
    finally:
        if wine:
            wine.close()
        display.close()
        if os.path.exists(WORK):
            shutil.rmtree(WORK)

    rows = []

    def ratio_row(what, runs, pair, target=TARGET_RATIO):
        mine, other = median(pair[0]), median(pair[1])
        goal = ("≤ %.2f | %s" % (target, verdict(mine / other <= target))) if target else " | "
        rows.append("| %s | %d | %.1f (%s) | %.1f (%s) | %.3f | %s |"
                    % (what, runs, mine, spread(pair[0]), other, spread(pair[1]), mine / other,
                       goal))

    ratio_row("Start-up, no arguments (ms)", args.startup_runs, startup)
    ratio_row("Settings scan `/R`, %d missing entries (ms, whole run)" % args.scan_entries,
              args.scan_runs, scan)
    net = (median(scan[0]) - median(startup[0]), median(scan[1]) - median(startup[1]))
    rows.append("| Settings scan net of start-up (ms, medians) | | %.1f | %.1f | %.3f | | |"
                % (net[0], net[1], net[0] / net[1]))
    per_file = []
    for files, runs, pair in purges:
        if files == 0:
            ratio_row("Purge `/U`, empty directory (ms from Yes to end)", runs, pair, None)
            continue
        ratio_row("Purge `/U`, %d files (ms from Yes to end)" % files, runs, pair)
        per_file.append((files, median(pair[0]) * 1000 / files, median(pair[1]) * 1000 / files))
    for files, mine, other in per_file:
        rows.append("| Purge per file, %d files (µs) | | %.2f | %.2f | %.3f | | |"
                    % (files, mine, other, mine / other))
    if len(per_file) > 1:
        small, large = per_file[0], per_file[-1]
        growth = (large[1] / small[1], large[2] / small[2])
        rows.append("| Per-file cost growth, %d → %d files | | %.2f× | %.2f× | | ≤ %.1f× | %s |"
                    % (small[0], large[0], growth[0], growth[1], TARGET_GROWTH,
                       verdict(growth[0] <= TARGET_GROWTH)))
    size = os.path.getsize(args.exe)
    rows.append("| Exe size (bytes) | | %d | | | ≤ %d | %s |"
                % (size, TARGET_SIZE, verdict(size <= TARGET_SIZE)))
    foreign = [d for d in exe_imports if d.lower() not in SYSTEM_DLLS]
    rows.append("| Imported DLLs | | %s | | | system only | %s |"
                % (", ".join(exe_imports), verdict(not foreign)))
    rows.append("| Peak working set, `/R` over %d entries (KiB) | %d | %d | %d | %.3f | | |"
                % (args.scan_entries, len(peaks[0]), median(peaks[0]) // 1024,
                   median(peaks[1]) // 1024, median(peaks[0]) / median(peaks[1])))

    print("Machine: %s" % machine())
    print("Measured: %s (%s)" % (os.path.relpath(args.exe, REPO), revision()))
    print("Wine sees the purge files as files/read-only/hidden/read-only refused by DeleteFile: %s"
          % probe)
    print()
    print("| Measure | Runs each | axsetup.exe median (min–max) | Reference median (min–max) "
          "| Ratio | Target | Met |")
    print("|---|---|---|---|---|---|---|")
    for row in rows:
        print(row)


if __name__ == "__main__":
    main()
