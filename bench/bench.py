"""Benchmarks axsetup.exe under Wine against reference programs that make the same system calls
bare, side by side in one run, and prints a Markdown table with the machine it ran on.

Two references for each measure: one with the wide calls that axsetup.exe makes, which the
targets are judged against, and one with the ANSI calls, shown beside it. All timing happens
inside Wine, in benchtool.exe, which runs a plan of command lines in the order given here: in
rounds of one run of each program, in orders that rotate and mirror, so drift hits all alike.
Run by tools/bench, which builds everything first.
"""

import argparse
import json
import math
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
# What the progress window may add to a long uninstall: its run against the same under /S.
TARGET_WINDOW_RATIO = 1.05
# The program's per-file cost growth over the wide reference's, from the smallest purge to the
# largest: what the program adds on top of Wine's own growth.
TARGET_GROWTH = 1.5
# A ratio's interval covers the median of the rounds' ratios with at least this probability;
# fewer than MIN_ROUNDS rounds cannot give such an interval.
CONFIDENCE = 0.95
MIN_ROUNDS = 6
# A verdict is noisy when the interval holds the target and its ends lie further apart than
# this factor, +-10 % about its middle: the run cannot tell a difference of the target's size.
NOISY_WIDTH = 1.21
# The budget of this round's five changes together.
TARGET_SIZE = 304 * 1024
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
        # Into a file, not a pipe: a program that a planned one leaves running would hold a
        # pipe open, and reading it to its end would wait for that program too.
        out_path = os.path.join(WORK, "plan.out")
        with open(out_path, "wb") as out_file:
            subprocess.run(["wine", win("bench", "benchtool.exe"), win("bench", "plan.txt")],
                           env=self.env, cwd=WORK, stdout=out_file, stderr=subprocess.DEVNULL,
                           check=True, timeout=3600)
        with open(out_path, "rb") as out_file:
            out = out_file.read().decode()
        results = {}
        for line in out.splitlines():
            fields = line.split()
            if len(fields) >= 2 and fields[1] == "fail":
                raise RuntimeError("plan line %r failed: %s" % (lines[int(fields[0])], fields[2]))
            if len(fields) == 4:
                results[int(fields[0])] = (int(fields[1]), float(fields[2]), fields[3])
        if len(results) != len(lines):
            raise RuntimeError("benchtool answered %d of %d plan lines"
                               % (len(results), len(lines)))
        return [results[i] for i in range(len(lines))]

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)


MEASURES = ("startup", "scan", "purge", "tree", "unattended", "planted", "window")

# Programs in the order of the table's columns.
PROGRAMS = ("axsetup", "wide", "ansi")
# Three rotations, then their mirrors: from three rounds on each program takes each place
# equally often, and every six rounds each comes before each other as often as after (the
# A B B A of two programs, for three).
ORDERS = ((0, 1, 2), (1, 2, 0), (2, 0, 1), (2, 1, 0), (0, 2, 1), (1, 0, 2))


def rounds_plan(round_lines, runs):
    """Plan lines for runs rounds; round_lines(k) gives round k's three lines in PROGRAMS order.
    Returns the lines and, for each, (round, program)."""
    lines, tags = [], []
    for k in range(runs):
        three = round_lines(k)
        for p in ORDERS[k % len(ORDERS)]:
            lines.append(three[p])
            tags.append((k, p))
    return lines, tags


def by_round(tags, results, runs, field=1):
    """The results of rounds_plan's lines as one (axsetup, wide, ansi) tuple per round."""
    rounds = [[None] * len(PROGRAMS) for _ in range(runs)]
    for (k, p), result in zip(tags, results):
        rounds[k][p] = result[field]
    return [tuple(r) for r in rounds]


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
    for i in range(files):
        write_file(path, i)


def write_file(folder, i):
    """The purge's i-th file in a Linux folder, read-only and hidden as is_read_only and
    is_hidden say."""
    name = os.path.join(folder, "file%06d.dat" % i)
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    os.write(fd, b"installed file contents\r\n" * 4)
    os.close(fd)
    if is_hidden(i):
        os.setxattr(name, "user.DOSATTRIB", b"0x2")
    if is_read_only(i):
        os.chmod(name, 0o444)


def expected_counts(files):
    return (files, sum(map(is_read_only, range(files))), sum(map(is_hidden, range(files))))


# --- the measures --------------------------------------------------------------------------

def measure_startup(wine, exe, refs, runs):
    three = [("run", place(exe, "bench", "start", "axsetup.exe"))] + [
        ("run", place(r, "bench", "start", os.path.basename(r))) for r in refs]
    warm, _ = rounds_plan(lambda k: three, 2)  # warms the caches, not counted
    lines, tags = rounds_plan(lambda k: three, runs)
    results = wine.plan(warm + lines)
    check_exit_codes(warm + lines, results)
    return by_round(tags, results[len(warm):], runs)


def write_settings(path, entries):
    with open(path, "wb") as f:
        f.write(b"[RegActiveX]\r\n")
        for n in range(1, entries + 1):
            f.write(b"AX%d=controls\\ctl%05d.ocx\r\n" % (n, n))


def measure_scan(wine, exe, refs, entries, runs, memory_runs):
    programs = [place(exe, "bench", "scan", "axsetup.exe")] + [
        place(r, "bench", "scan", os.path.basename(r)) for r in refs]
    for program in programs:
        write_settings(unix(program)[:-3] + "ini", entries)
    # Nothing may be started: the listed controls are missing, the registration program is not.
    if os.path.exists(os.path.join(WORK, "scan", "controls")):
        raise RuntimeError("the scan's controls exist")
    if not any(n.lower() == "regsvr32.exe"
               for n in os.listdir(os.path.join(DRIVE_C, "windows", "syswow64"))):
        raise RuntimeError("the prefix has no RegSvr32.exe")
    three = [("run", programs[0] + " /R")] + [("run", p) for p in programs[1:]]
    warm, _ = rounds_plan(lambda k: three, 1)
    timed, tags = rounds_plan(lambda k: three, runs)
    memory, memory_tags = rounds_plan(lambda k: [("memory", l[1]) for l in three], memory_runs)
    results = wine.plan(warm + timed + memory)
    check_exit_codes(warm + timed + memory, results)
    results = results[len(warm):]
    times = by_round(tags, results[:len(timed)], runs)
    peaks = by_round(memory_tags, results[len(timed):], memory_runs, field=2)
    return times, [tuple(map(int, r)) for r in peaks]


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


def measure_purge(wine, exe, refs, files, runs):
    programs = [place(exe, "bench", "purge", "axsetup.exe")] + [
        place(r, "bench", "purge", os.path.basename(r)) for r in refs]

    def round_lines(k, size):
        lines = []
        for program, letter in zip(programs, "pwa"):
            directory = win("bench", "purge", "%s%d_%d" % (letter, files, k))
            make_installation(directory, size)
            lines.append(("answer", program + " /U" + directory))
        return lines

    def run(k, size):
        """Round k, its directories made just before it, so that only three sit on disk."""
        lines = round_lines(k, size)
        times = [None] * len(PROGRAMS)
        for p in ORDERS[k % len(ORDERS)]:
            # Each purge starts with nothing left to write back, its own files or another's
            # deletions.
            os.sync()
            (result,) = wine.plan([lines[p]])
            check_exit_codes([lines[p]], [result])
            if os.path.exists(unix(lines[p][1].split(" /U", 1)[1])):
                raise RuntimeError("%s was not removed" % lines[p][1])
            times[p] = result[1]
        return tuple(times)

    run(0, WARM_UP_FILES)  # warms the caches, not counted
    return [run(k, files) for k in range(runs)]


# --- trees -------------------------------------------------------------------------------

TREE_FANOUT = 10  # folders below each folder of the first two levels, files in each of the third


def make_tree_installation(win_dir, files, flat=False):
    """An installation whose settings file names one sub-folder, tree, holding files in three
    levels of folders: files / 1,000 of them at the first level, ten below each at the second
    and the third, ten files in each folder of the third (10,000 files in 1,110 folders), one in
    ten read-only, one in seven hidden. flat puts the same files in the directory itself and
    names nothing. Returns the number of folders."""
    path = unix(win_dir)
    if os.path.exists(path):
        shutil.rmtree(path)
    os.makedirs(path)
    with open(os.path.join(path, "axsetup.ini"), "wb") as f:
        f.write(b"[UnInstall]\r\n" + (b"" if flat else b"SubDir1=tree\r\n"))
    folders = 0
    for i in range(files):
        if flat:
            folder = path
        else:
            a, rest = divmod(i, TREE_FANOUT ** 3)
            b, rest = divmod(rest, TREE_FANOUT ** 2)
            c = rest // TREE_FANOUT
            folder = os.path.join(path, "tree", "l%02d" % a, "m%02d" % b, "n%02d" % c)
            if i % TREE_FANOUT == 0:
                os.makedirs(folder, exist_ok=True)
        write_file(folder, i)
    if not flat:
        for _, dirs, _ in os.walk(os.path.join(path, "tree")):
            folders += len(dirs)
        folders += 1
    return folders


def build_peer(exe_dir):
    """The NSIS-made peer of the tree purge (bench/peer_rmdir.nsi): RMDir /r after the question."""
    peer = os.path.join(exe_dir, "peer_rmdir.exe")
    subprocess.run(["makensis", "-V2", "-DOUTFILE=" + peer, "peer_rmdir.nsi"], cwd=BENCH_DIR,
                   check=True, stdout=subprocess.DEVNULL)
    return peer


# The tree measure's programs, in the order of its rounds' tuples.
TREE_PROGRAMS = ("axsetup", "wide", "peer", "flat")


def measure_tree(wine, exe, reference, peer, files, runs):
    """The uninstall `/U<dir>` of an installation whose one SubDir names a tree of files, against
    the reference that walks the same tree the same way with bare calls, the NSIS peer's
    RMDir /r of the same tree, and axsetup.exe's flat purge of as many files, in rounds whose
    order rotates. Returns the rounds as (axsetup, wide, peer, flat) times from the Yes to the
    end, and the tree's folder count."""
    programs = [place(exe, "bench", "tree", "axsetup.exe"),
                place(reference, "bench", "tree", "ref_tree_w.exe"),
                place(peer, "bench", "tree", "peer_rmdir.exe"),
                place(exe, "bench", "tree", "axsetup.exe")]
    folders = [0]

    def run(k, size):
        times = [None] * len(TREE_PROGRAMS)
        # A rotation each round, mirrored every other round.
        order = [(k // 2 + i) % len(TREE_PROGRAMS) for i in range(len(TREE_PROGRAMS))]
        for p in order if k % 2 == 0 else order[::-1]:
            directory = win("bench", "tree", "%s%d_%d" % (TREE_PROGRAMS[p], size, k))
            count = make_tree_installation(directory, size, flat=p == 3)
            if p == 0:
                folders[0] = count
            step = ("answer", programs[p] + " /U" + directory)
            os.sync()
            (result,) = wine.plan([step])
            check_exit_codes([step], [result])
            if os.path.exists(unix(directory)):
                raise RuntimeError("%s left %s" % (step[1], directory))
            times[p] = result[1]
        return tuple(times)

    run(0, WARM_UP_FILES * 10)  # warms the caches, not counted
    return [run(k, files) for k in range(runs)], folders[0]


def settings_installation(exe, directory, files):
    """An installation of files with the program and a settings file that lists nothing."""
    make_installation(directory, files)
    shutil.copy(exe, unix(directory + "\\axsetup.exe"))
    with open(unix(directory + "\\axsetup.ini"), "wb") as f:
        f.write(b"[RegActiveX]\r\n")
    return directory


def run_to_end(wine, step, directory):
    """Runs one planned step after a sync, checks its exit code and that directory is gone by
    the end of the process the caller started; returns its result."""
    os.sync()
    (result,) = wine.plan([step])
    check_exit_codes([step], [result])
    if os.path.exists(unix(directory)):
        raise RuntimeError("%s ended while %s was still there" % (step[1], directory))
    return result


def paired_rounds(runs, timed):
    """runs rounds of two runs, timed(p, tag) for p 0 and 1, in an order that alternates from
    round to round, after one round that warms the caches and is not counted."""
    def one_round(k, tag):
        times = [None, None]
        for p in ((0, 1) if k % 2 == 0 else (1, 0)):
            times[p] = timed(p, tag)
        return tuple(times)

    one_round(0, "w")
    return [one_round(k, str(k)) for k in range(runs)]


def measure_unattended(wine, exe, files, runs):
    """A whole bare `/S /U` of an installation of files, from the start of the process the caller
    starts to its end, against its copy's `/S /U<dir>` alone, run from a directory of its own as
    the relocated copy is. Returns the rounds as (bare, copy) times."""
    copy = place(exe, "bench", "unattended", "copy", "axsetup.exe")

    def timed(p, tag):
        directory = settings_installation(
            exe, win("bench", "unattended", ("bare", "copy")[p] + tag), files)
        line = ('"%s\\axsetup.exe" /S /U' % directory if p == 0 else
                '"%s" /S /U"%s"' % (copy, directory))
        # Timed to the end of the process the caller started: by then the uninstall has ended.
        return run_to_end(wine, ("run", line), directory)[1]

    return paired_rounds(runs, timed)


def measure_planted(wine, exe, folders, runs):
    """A whole bare `/S /U` of a small installation with folders of the relocation's shape
    planted in the Windows temporary directory, where every user may make them, one holding a
    file of the program's bytes, against the same with none there. Returns the rounds as
    (planted, none) times."""
    temp = unix(win("windows", "Temp"))
    planted = [os.path.join(temp, "axsetup-%08X" % (0xB0000000 + i)) for i in range(folders)]

    def plant():
        for path in planted:
            os.makedirs(path, exist_ok=True)
            # Older than a relocation's minute, as the collection reads a folder's age.
            then = os.path.getmtime(path) - 120
            os.utime(path, (then, then))
        if planted:
            shutil.copy(exe, os.path.join(planted[len(planted) // 2], "axsetup.exe"))

    def unplant():
        for path in planted:
            shutil.rmtree(path, ignore_errors=True)

    def timed(p, tag):
        if p == 0:
            plant()
        else:
            unplant()
        directory = settings_installation(
            exe, win("bench", "planted", ("planted", "none")[p] + tag), 10)
        return run_to_end(wine, ("run", '"%s\\axsetup.exe" /S /U' % directory), directory)[1]

    try:
        return paired_rounds(runs, timed)
    finally:
        unplant()


def measure_window(wine, exe, files, runs):
    """An uninstall `/U<dir>` of an installation of files answered Yes, long enough for its
    progress window to show, against the same under `/S`, which shows none; each from the start
    of the process to its end. Returns the rounds as (window, silent) times."""
    program = place(exe, "bench", "window", "axsetup.exe")

    def timed(p, tag):
        directory = win("bench", "window", "%s%s" % ("ws"[p], tag))
        make_installation(directory, files)
        step = (("answer", "%s /U%s" % (program, directory)) if p == 0 else
                ("run", "%s /S /U%s" % (program, directory)))
        result = run_to_end(wine, step, directory)
        # For an answered run: from the Yes to the end, and from the start to the Yes.
        return result[1] + (float(result[2]) if p == 0 else 0.0)

    return paired_rounds(runs, timed)


def imports(exe):
    out = subprocess.run(["i686-w64-mingw32-objdump", "-p", exe], stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    return re.findall(r"DLL Name: (\S+)", out)


# --- the report ----------------------------------------------------------------------------

def median(values):
    return statistics.median(values)


def column(rounds, p):
    return [r[p] for r in rounds]


def spread(values):
    return "%.1f–%.1f" % (min(values), max(values))


def round_ratios(rounds, p, q):
    """p's time over q's in each round: the programs of a round ran side by side, so what
    drifted between rounds stays out of these."""
    return sorted(r[p] / r[q] for r in rounds)


def sign_test_rank(n):
    """The largest k for which the k-th smallest and k-th largest of n values hold their median
    between them with at least CONFIDENCE (a sign-test interval); 0 when even the smallest and
    largest cannot."""
    k = 0
    while k < n // 2 and 1 - 2 * sum(math.comb(n, i) for i in range(k + 1)) / 2 ** n >= CONFIDENCE:
        k += 1
    return k


def ratio_interval(ratios):
    """An interval that holds the median of the rounds' ratios with at least CONFIDENCE, or
    None when there are too few rounds."""
    k = sign_test_rank(len(ratios))
    return (ratios[k - 1], ratios[-k]) if k else None


def judge(ratio, interval, target):
    if interval is None:
        return "noisy"
    low, high = interval
    if low <= target < high and high > NOISY_WIDTH * low:
        return "noisy"
    return "yes" if ratio <= target else "**no**"


def verdict(ok):
    return "yes" if ok else "**no**"


def runs_to_settle(runs, spread, width=NOISY_WIDTH):
    """About how many runs would narrow an interval whose ends lie a factor spread apart to
    width: it narrows with the square root of the runs."""
    return max(MIN_ROUNDS, math.ceil(runs * (math.log(spread) / math.log(width)) ** 2))


def spread_factor(ratios, interval):
    """How far apart an interval's ends lie; without one, the rounds' whole range stands in."""
    low, high = interval or (ratios[0], ratios[-1])
    return high / low


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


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
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", default=os.path.join(REPO, "build", "windows", "axsetup.exe"),
                        help="the axsetup.exe to measure (default: %(default)s)")
    parser.add_argument("--refs", default=os.path.join(BUILD, "build"),
                        help="where the reference programs and benchtool.exe were built "
                        "(default: %(default)s)")
    parser.add_argument("--startup-runs", type=int, default=100,
                        help="runs of each program's start-up (default: %(default)s)")
    parser.add_argument("--scan-entries", type=int, default=10000,
                        help="AX entries of the settings scan (default: %(default)s)")
    parser.add_argument("--scan-runs", type=int, default=15,
                        help="runs of each program's settings scan (default: %(default)s)")
    parser.add_argument("--purge", default="0:7,1000:15,10000:15,100000:6",
                        help="FILES:RUNS of each purge size, separated by commas; 0 times what a "
                        "purge costs besides its files (default: %(default)s)")
    parser.add_argument("--tree", default="1000:10,10000:10",
                        help="FILES:RUNS of each tree purge size (a multiple of 1,000 files), "
                        "separated by commas (default: %(default)s)")
    parser.add_argument("--unattended", default="1000:10",
                        help="FILES:RUNS of the whole bare `/S /U` against its copy alone "
                        "(default: %(default)s)")
    parser.add_argument("--planted", default="1000:6",
                        help="FOLDERS:RUNS of the bare `/S /U` with folders planted in "
                        "<Windows>\\Temp, against none there (default: %(default)s)")
    parser.add_argument("--window", default="10000:10",
                        help="FILES:RUNS of the uninstall with its progress window against the "
                        "same under `/S` (default: %(default)s)")
    parser.add_argument("--only", default=",".join(MEASURES),
                        help="the measures to run, separated by commas (default: %(default)s)")
    parser.add_argument("--raw", help="also write every time, by round, to this JSON file")
    args = parser.parse_args()
    references = {kind: [os.path.join(args.refs, "ref_%s%s.exe" % (kind, suffix))
                         for suffix in ("_w", "")]
                  for kind in ("startup", "scan", "purge")}
    references["tree"] = [os.path.join(args.refs, "ref_tree_w.exe")]
    benchtool = os.path.join(args.refs, "benchtool.exe")
    purge_sizes = [tuple(map(int, s.split(":"))) for s in args.purge.split(",")]
    tree_sizes = [tuple(map(int, s.split(":"))) for s in args.tree.split(",")]
    unattended_files, unattended_runs = map(int, args.unattended.split(":"))
    planted_folders, planted_runs = map(int, args.planted.split(":"))
    window_files, window_runs = map(int, args.window.split(":"))
    only = set(args.only.split(","))
    if not only <= set(MEASURES):
        parser.error("--only takes %s" % ", ".join(MEASURES))
    startup = scan = peaks = probe = unattended = planted = window = None
    purges = []
    trees = []

    exe_imports = imports(args.exe)
    for ref in sum(references.values(), []):
        if sorted(map(str.lower, imports(ref))) != sorted(map(str.lower, exe_imports)):
            raise RuntimeError("%s imports %s, axsetup.exe %s"
                               % (os.path.basename(ref), imports(ref), exe_imports))

    load_at_start = load_average()
    display = Display()
    wine = None
    try:
        wine = Wine(display)
        if os.path.exists(WORK):
            shutil.rmtree(WORK)
        os.makedirs(WORK)
        shutil.copy(benchtool, WORK)

        if "startup" in only:
            log("bench: start-up, %d runs each" % args.startup_runs)
            startup = measure_startup(wine, args.exe, references["startup"], args.startup_runs)
        if "scan" in only:
            log("bench: settings scan, %d entries, %d runs each"
                % (args.scan_entries, args.scan_runs))
            scan, peaks = measure_scan(wine, args.exe, references["scan"], args.scan_entries,
                                       args.scan_runs, 1)
        if only & {"purge", "tree", "unattended", "window"}:
            log("bench: file attributes as Wine sees them")
            probe = probe_attributes(wine)
        if "purge" in only:
            for files, runs in purge_sizes:
                log("bench: purge, %d files, %d runs each" % (files, runs))
                purges.append((files, measure_purge(wine, args.exe, references["purge"], files,
                                                    runs)))
        if "tree" in only:
            peer = build_peer(args.refs)
            for files, runs in tree_sizes:
                log("bench: tree purge, %d files, %d runs each" % (files, runs))
                trees.append((files,) + measure_tree(wine, args.exe, references["tree"][0], peer,
                                                     files, runs))
        if "unattended" in only:
            log("bench: bare /S /U against its copy alone, %d files, %d runs each"
                % (unattended_files, unattended_runs))
            unattended = measure_unattended(wine, args.exe, unattended_files, unattended_runs)
        if "planted" in only:
            log("bench: bare /S /U with %d folders planted in <Windows>\\Temp, %d runs each"
                % (planted_folders, planted_runs))
            planted = measure_planted(wine, args.exe, planted_folders, planted_runs)
        if "window" in only:
            log("bench: /U with its progress window against /S /U, %d files, %d runs each"
                % (window_files, window_runs))
            window = measure_window(wine, args.exe, window_files, window_runs)
    finally:
        if wine:
            wine.close()
        display.close()
        if os.path.exists(WORK):
            shutil.rmtree(WORK)
    load_at_end = load_average()
    if args.raw:
        with open(args.raw, "w") as f:
            json.dump({"programs": PROGRAMS, "load": [load_at_start, load_at_end],
                       "startup": startup, "scan": scan, "peaks": peaks,
                       "purge": {str(files): rounds for files, rounds in purges},
                       "tree": {str(files): rounds for files, rounds, _ in trees},
                       "unattended": unattended, "planted": planted,
                       "window": window}, f, indent=1)

    rows = []
    noisy = []

    def cells(values):
        return "%.1f (%s)" % (median(values), spread(values))

    def ratio_cell(ratio, interval, rounds):
        if interval is None:
            return "%.3f (%d rounds: none)" % (ratio, rounds)
        return "%.3f (%.3f–%.3f)" % (ratio, *interval)

    def note_noisy(what, interval, rounds, settle):
        where = ("interval %.3f–%.3f" % interval if interval else
                 "%d rounds, fewer than %d give no interval" % (rounds, MIN_ROUNDS))
        noisy.append("- Noisy: %s: %s; about %s, or a quieter machine, would settle it."
                     % (what, where, settle))

    def timed_row(what, rounds, target, settle):
        """A row of medians with both ratios; judged on the wide one when there is a target."""
        ratios = [round_ratios(rounds, 0, q) for q in (1, 2)]
        intervals = [ratio_interval(r) for r in ratios]
        met = judge(median(ratios[0]), intervals[0], target) if target else ""
        if met == "noisy":
            note_noisy(what, intervals[0], len(rounds),
                       settle(runs_to_settle(len(rounds), spread_factor(ratios[0], intervals[0]))))
        rows.append([what, str(len(rounds)), cells(column(rounds, 0)), cells(column(rounds, 1)),
                     ratio_cell(median(ratios[0]), intervals[0], len(rounds)),
                     "≤ %.2f" % target if target else "", met, cells(column(rounds, 2)),
                     ratio_cell(median(ratios[1]), intervals[1], len(rounds))])

    def medians_row(what, values):
        """A row of figures derived from medians, (axsetup, wide, ansi), for information."""
        rows.append([what, "", str(values[0]), str(values[1]),
                     "%.3f" % (float(values[0]) / float(values[1])), "", "", str(values[2]),
                     "%.3f" % (float(values[0]) / float(values[2]))])

    if startup:
        timed_row("Start-up, no arguments (ms)", startup, TARGET_RATIO,
                  lambda n: "`--startup-runs %d`" % n)
    if scan:
        timed_row("Settings scan `/R`, %d missing entries (ms, whole run)" % args.scan_entries,
                  scan, TARGET_RATIO, lambda n: "`--scan-runs %d`" % n)
    if startup and scan:
        medians_row("Settings scan net of start-up (ms, medians)",
                    ["%.1f" % (median(column(scan, p)) - median(column(startup, p)))
                     for p in range(len(PROGRAMS))])
    per_file = []
    for files, rounds in purges:
        if files == 0:
            timed_row("Purge `/U`, empty directory (ms from Yes to end)", rounds, None, None)
            continue
        timed_row("Purge `/U`, %d files (ms from Yes to end)" % files, rounds, TARGET_RATIO,
                  lambda n, files=files: "`--purge %d:%d`" % (files, n))
        per_file.append((files, rounds))
    for files, rounds in per_file:
        medians_row("Purge per file, %d files (µs, medians)" % files,
                    ["%.2f" % (median(column(rounds, p)) * 1000 / files)
                     for p in range(len(PROGRAMS))])
    if len(per_file) > 1:
        (small_files, small), (large_files, large) = per_file[0], per_file[-1]
        growth = [median(column(large, p)) / large_files / (median(column(small, p)) / small_files)
                  for p in range(len(PROGRAMS))]
        cells_by_ref = []
        for q in (1, 2):
            # The growth of the rounds' ratio from the small purge to the large one; its
            # interval joins the two sizes' own, so it holds with at least 0.95 squared.
            by_size = [round_ratios(rounds, 0, q) for rounds in (small, large)]
            ends = [ratio_interval(r) for r in by_size]
            ratio = median(by_size[1]) / median(by_size[0])
            interval = ((ends[1][0] / ends[0][1], ends[1][1] / ends[0][0])
                        if ends[0] and ends[1] else None)
            cells_by_ref.append((ratio, interval, by_size, ends))
        ratio, interval, by_size, ends = cells_by_ref[0]
        what = "Per-file cost growth, %d → %d files" % (small_files, large_files)
        met = judge(ratio, interval, TARGET_GROWTH)
        if met == "noisy":
            # Each size's interval would have to narrow to the square root of the noisy width.
            note_noisy(what, interval, min(len(small), len(large)), "`--purge %s`" % ",".join(
                "%d:%d" % (files, runs_to_settle(len(rounds), spread_factor(r, e),
                                                 math.sqrt(NOISY_WIDTH)))
                for (files, rounds), r, e in zip(((small_files, small), (large_files, large)),
                                                 by_size, ends)))
        rows.append([what, "", "%.2f×" % growth[0], "%.2f×" % growth[1],
                     ratio_cell(ratio, interval, min(len(small), len(large))),
                     "≤ %.2f" % TARGET_GROWTH, met, "%.2f×" % growth[2],
                     ratio_cell(cells_by_ref[1][0], cells_by_ref[1][1],
                                min(len(small), len(large)))])
    for files, rounds, folders in trees:
        # The NSIS peer stands in the ANSI column.
        timed_row("Tree purge `/U`, %d files in %d folders, 3 levels, one SubDir (ms from Yes to "
                  "end; NSIS `RMDir /r` peer in the last columns)" % (files, folders),
                  [(r[0], r[1], r[2]) for r in rounds], TARGET_RATIO,
                  lambda n, files=files: "`--tree %d:%d`" % (files, n))
        ratios = round_ratios(rounds, 0, 3)
        interval = ratio_interval(ratios)
        what = "Tree purge per file over the flat purge's, %d files, same run" % files
        met = judge(median(ratios), interval, TARGET_RATIO)
        if met == "noisy":
            note_noisy(what, interval, len(rounds), "`--tree %d:%d`" % (
                files, runs_to_settle(len(rounds), spread_factor(ratios, interval))))
        rows.append([what, str(len(rounds)), "%.2f µs" % (median(column(rounds, 0)) * 1000 / files),
                     "%.2f µs (flat)" % (median(column(rounds, 3)) * 1000 / files),
                     ratio_cell(median(ratios), interval, len(rounds)), "≤ %.2f" % TARGET_RATIO,
                     met, "", ""])
    if len(trees) > 1:
        (small_files, small, _), (large_files, large, _) = trees[0], trees[-1]
        growth = [median(column(large, p)) / large_files / (median(column(small, p)) / small_files)
                  for p in range(3)]
        rows.append(["Tree per-file cost growth, %d → %d files" % (small_files, large_files), "",
                     "%.2f×" % growth[0], "%.2f×" % growth[1], "", "≤ %.2f" % TARGET_GROWTH,
                     verdict(growth[0] <= TARGET_GROWTH), "%.2f× (peer)" % growth[2], ""])
    if unattended:
        # The copy's run alone stands in the reference column: the ratio is what the relocation
        # adds (one copy, one start, one wait) to the uninstall's own time.
        ratios = round_ratios(unattended, 0, 1)
        interval = ratio_interval(ratios)
        rows.append(["Whole bare `/S /U`, %d files (ms, start to end of the process started), "
                     "against its copy's `/S /U<dir>` alone" % unattended_files,
                     str(len(unattended)), cells(column(unattended, 0)),
                     cells(column(unattended, 1)), ratio_cell(median(ratios), interval,
                                                              len(unattended)), "", "", "", ""])
    if planted:
        # The same run with none planted stands in the reference column: the ratio is what the
        # planted folders add. Nothing a user planted there is opened, so it stays near 1.
        ratios = round_ratios(planted, 0, 1)
        interval = ratio_interval(ratios)
        rows.append(["Whole bare `/S /U`, 10 files, %d folders planted in `<Windows>\\Temp` "
                     "(ms, start to end of the process started), against none there"
                     % planted_folders, str(len(planted)), cells(column(planted, 0)),
                     cells(column(planted, 1)), ratio_cell(median(ratios), interval,
                                                           len(planted)), "", "", "", ""])
    if window:
        # The silent run stands in the reference column: the ratio is what the window costs.
        ratios = round_ratios(window, 0, 1)
        interval = ratio_interval(ratios)
        what = ("Uninstall `/U<dir>`, %d files, progress window shown, against the same under "
                "`/S` (ms, start to end of the process started)" % window_files)
        met = judge(median(ratios), interval, TARGET_WINDOW_RATIO)
        if met == "noisy":
            note_noisy(what, interval, len(window), "`--window %d:%d`" % (
                window_files, runs_to_settle(len(window), spread_factor(ratios, interval))))
        rows.append([what, str(len(window)), cells(column(window, 0)), cells(column(window, 1)),
                     ratio_cell(median(ratios), interval, len(window)),
                     "≤ %.2f" % TARGET_WINDOW_RATIO, met, "", ""])
    size = os.path.getsize(args.exe)
    rows.append(["Exe size (bytes)", "", str(size), "", "", "≤ %d" % TARGET_SIZE,
                 verdict(size <= TARGET_SIZE), "", ""])
    foreign = [d for d in exe_imports if d.lower() not in SYSTEM_DLLS]
    rows.append(["Imported DLLs", "", ", ".join(exe_imports), "", "", "system only",
                 verdict(not foreign), "", ""])
    if peaks:
        medians_row("Peak working set, `/R` over %d entries (KiB, %d run)"
                    % (args.scan_entries, len(peaks)),
                    [median(column(peaks, p)) // 1024 for p in range(len(PROGRAMS))])

    print("Machine: %s" % machine())
    exe = os.path.abspath(args.exe)
    if os.path.commonpath([exe, REPO]) == REPO:
        print("Measured: %s (%s)" % (os.path.relpath(exe, REPO), revision()))
    else:
        print("Measured: %s (built outside this checkout)" % exe)
    print("Load average (1, 5, 15 min): %s at the start, %s at the end"
          % (load_at_start, load_at_end))
    if probe:
        print("Wine sees the purge files as files/read-only/hidden/read-only refused by "
              "DeleteFile: %s" % probe)
    print()
    print("| Measure | Runs each | axsetup.exe median (min–max) "
          "| Wide reference median (min–max) | Ratio to wide (95 % interval) | Target | Met "
          "| ANSI reference median (min–max) | Ratio to ANSI (95 % interval) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for row in rows:
        print("| %s |" % " | ".join(row))
    print()
    print("Ratio: the median of the rounds' ratios; a round runs the three programs once each, "
          "side by side, so what drifts between rounds stays out of it. For the growth, the "
          "large purge's ratio over the small one's. Its interval: the k-th smallest to k-th "
          "largest of the rounds' ratios, which holds their median with at least %d %% (a sign "
          "test; fewer than %d rounds give none). Met judges the ratio to the wide reference, "
          "whose calls axsetup.exe makes; the ANSI reference is for comparison. noisy: no "
          "interval, or one that holds the target with its ends more than a factor %.2f "
          "(±10 %%) apart: the run cannot tell a difference of the target's size, and more runs "
          "or a quieter machine would settle it."
          % (CONFIDENCE * 100, MIN_ROUNDS, NOISY_WIDTH))
    if unattended:
        print("The whole bare `/S /U` row holds its copy's `/S /U<dir>` alone in the reference "
              "column, run from a directory of its own, and no target: its ratio is what the "
              "relocation (one copy, one start, one wait) adds to the uninstall's own time.")
    if planted:
        print("The planted-folders row holds the same run with none planted in the reference "
              "column, and no target: its ratio is what folders a user planted in "
              "`<Windows>\\Temp` cost an elevated uninstall.")
    if window:
        print("The progress window row holds the same uninstall under `/S` in the reference "
              "column; the answered run's time includes its question, from the start to the Yes.")
    for line in noisy:
        print(line)


if __name__ == "__main__":
    main()
