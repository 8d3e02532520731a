"""Drives the real axsetup.exe under Wine and observes it from outside, as a user's machine would:
exit codes, files, the registry, the command lines Wine reports starting (+process trace), the
texts of message boxes (+msgbox trace) and, where a test asks, their styles (+relay trace of
MessageBoxW) and how a running program was started (its own process parameters, read by wintool).
Boxes are answered by the tests' own wintool.exe, which clicks the box's button. Everything
waits by bounded polling, never by fixed sleeps, with bounds generous enough for a machine loaded
by the suites that run beside it.

Each suite runs in a prefix of its own under $WINE_TEST_ROOT, a copy of a template prefix made
once (no Z: drive, plain user folders; see tests/wine/in_prefix), and on an Xvfb display of its
own, so that ctest runs the suites side by side.
"""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

from display import Display

ROOT = os.environ["WINE_TEST_ROOT"]
PREFIX = os.path.join(ROOT, "prefix")
DRIVE_C = os.path.join(PREFIX, "drive_c")
EXE = os.environ["AXSETUP_EXE"]
WINTOOL = os.environ["WINTOOL_EXE"]
TESTCTL = os.environ["TESTCTL_OCX"]
PLANTED = os.environ["PLANTED_DLL"]
IN_PREFIX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "in_prefix")

QUESTION = "卸载提示"
NOTICE = "提示信息"
APP_ERROR = "Application Error"
IDOK, IDYES, IDNO = 1, 6, 7
# Exit codes of an uninstall, as Windows Installer defines them.
EXIT_DECLINED, EXIT_FAILED, EXIT_RESTART = 1602, 1603, 3010
RUN_LIMIT = 120  # seconds a started program may run
TESTS_KEY = r"HKCU\Software\axsetup-tests"
SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"
REGISTERED_KEY = TESTS_KEY + r"\Registered"
# A DWORD under TESTS_KEY: the test control sleeps that long before it unregisters.
UNREGISTER_DELAY = "UnregisterDelayMs"
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer"

CP936 = "zh_CN.UTF-8"
CP1252 = "C.UTF-8"

# What reg says of a missing key, under the English texts that CP1252 gives.
NO_KEY = "Unable to find the specified registry key"

# What wintool run reports for a program that did not end in time or could not be started.
STILL_ACTIVE = 259
NOT_STARTED = 254
NO_STATION = 253

TRACED_START = re.compile(r'trace:process:CreateProcessInternalW app \S+ cmdline L"(.*)"\s*$', re.M)
TRACED_BOX = re.compile(r'trace:msgbox:MSGBOX_OnInit L"(.*)"\s*$', re.M)
# Under +relay: a call of MessageBoxW, with its owner, text, caption and style. Wine cuts a long
# text short, marking it with "..." after its quote.
TRACED_BOX_CALL = re.compile(
    r'Call user32\.MessageBoxW\(([0-9a-f]{8}),[0-9a-f]{8} L"(.*?)"(?:\.\.\.)?,[0-9a-f]{8} '
    r'L"(.*?)",([0-9a-f]{8})\) ret=')


def question(path):
    """The uninstall question as the program words it."""
    return "是否卸载 %s 中的所有内容？" % path


def in_use(path):
    """The notice for a file that cannot be deleted."""
    return "无法删除 [%s] 文件，可能正在使用。" % path


def queued(path):
    """The notice for a file that cannot be deleted and waits for the restart."""
    return "无法删除 [%s] 文件，可能正在使用。重新启动计算机后将删除它。" % path


def drive(path):
    """The notice that refuses a drive."""
    return "不能删除 [%s] 目录内容，它可能是驱动器。" % path


def poll(what, predicate, timeout=60.0, interval=0.05):
    """Returns predicate()'s first true value, or fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def bounded(args, what, timeout, **kwargs):
    """subprocess.run that fails with a message naming what did not end in time."""
    try:
        return subprocess.run(args, timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired:
        raise AssertionError("%s did not end within %d s" % (what, timeout)) from None


def build_installer(script_dir, script, outfile, **defines):
    """Builds an NSIS installer of the product's exe with Debian's makensis: script in script_dir,
    the defines given (NAME=value) besides AXSETUP_EXE, into outfile."""
    args = ["makensis", "-V2", "-DAXSETUP_EXE=" + os.path.abspath(EXE)]
    args += ["-D%s=%s" % item for item in defines.items()]
    bounded(args + ["-DOUTFILE=" + outfile, script], "makensis", 120, cwd=script_dir, check=True,
            stdout=subprocess.DEVNULL)


def program_name(command_line):
    """The file name of the program a command line starts, quoted or not."""
    line = command_line.lstrip()
    path = line[1:].split('"', 1)[0] if line.startswith('"') else line.split(" ", 1)[0]
    return path.rsplit("\\", 1)[-1]


def to_unix(win_path):
    """A path on the prefix's C: drive as the Linux path behind it. Windows names compare
    without case: a piece that is not there as spelled is the entry that matches it so."""
    assert win_path[:3].upper() == "C:\\", win_path
    path = DRIVE_C
    for piece in [p for p in win_path[3:].split("\\") if p]:
        exact = os.path.join(path, piece)
        if not os.path.lexists(exact) and os.path.isdir(path):
            matches = [n for n in os.listdir(path) if n.lower() == piece.lower()]
            if len(matches) == 1:
                exact = os.path.join(path, matches[0])
        path = exact
    return path



def make_file(win_path, text="x"):
    """Writes a file at a path on the prefix's C: drive, with the folders it needs."""
    path = to_unix(win_path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return path

def utf16_hex(text):
    return text.encode("utf-16-le").hex()


def decode_trace_string(body):
    """Decodes the L"..." body of a Wine trace line: \\XXXX escapes and doubled backslashes."""
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            n = body[i + 1]
            if re.match(r"[0-9a-fA-F]{4}", body[i + 1:i + 5]):
                out.append(chr(int(body[i + 1:i + 5], 16)))
                i += 5
                continue
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


class Wine:
    """The suite's use of its prefix."""

    def __init__(self, display):
        bounded([IN_PREFIX, "--setup"], "making the Wine prefix", 300, check=True)
        self.display = display
        self.logs = tempfile.mkdtemp(prefix="trace-", dir=ROOT)
        self.tools = os.path.join(DRIVE_C, "tests")
        os.makedirs(self.tools, exist_ok=True)
        shutil.copy(WINTOOL, self.tools)
        self.env_base = dict(os.environ)
        self.env_base.update({
            "WINEPREFIX": PREFIX,
            "DISPLAY": display.name,
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        })
        self.counter = 0
        self.relay_limited = False

    def env(self, lang, debug="-all"):
        env = dict(self.env_base)
        env.update({"LANG": lang, "LC_ALL": lang, "WINEDEBUG": debug})
        return env

    def wine_result(self, args, lang=CP1252, timeout=60):
        """Runs a Wine command quietly; returns (exit code, stdout)."""
        result = bounded(["wine"] + args, "wine %s" % " ".join(args), timeout, env=self.env(lang),
                         cwd=DRIVE_C, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return result.returncode, result.stdout.decode("utf-8", "replace")

    def wine(self, args, lang=CP1252, check=True, timeout=60):
        """Runs a Wine command quietly and returns its stdout."""
        code, out = self.wine_result(args, lang, timeout)
        if check and code != 0:
            raise AssertionError("wine %s failed with %d: %s" % (args, code, out.strip()))
        return out

    # --- the program -------------------------------------------------------------------------

    def start(self, command_line, lang=CP936, cwd="C:\\", trace="", own_station=False):
        """Starts a raw command line, exactly as given, under the tests' trace, in the current
        directory cwd (on C:). trace adds Wine debug channels ("+relay" for Run.box_calls()).
        own_station starts it on a window station and desktop of its own, which nobody sees.
        Returns a Run."""
        if "+relay" in trace and not self.relay_limited:
            # Relaying every call would trace hundreds of thousands of lines per run.
            self.reg_set(r"HKCU\Software\Wine\Debug", "RelayInclude", "user32.MessageBoxW")
            self.relay_limited = True
        self.counter += 1
        log_path = os.path.join(self.logs, "run-%03d.log" % self.counter)
        log = open(log_path, "wb")
        out = open(log_path + ".out", "wb")
        proc = subprocess.Popen(
            ["wine", r"C:\tests\wintool.exe", "station" if own_station else "run",
             utf16_hex(command_line), str(RUN_LIMIT * 1000)],
            env=self.env(lang, "-all,+msgbox,+process" + ("," + trace if trace else "")),
            cwd=to_unix(cwd),
            stdout=out, stderr=log)
        log.close()
        out.close()
        return Run(proc, log_path, command_line)

    def run(self, command_line, lang=CP936, timeout=RUN_LIMIT, trace=""):
        """Runs a command line to its end; returns (exit code, Run)."""
        run = self.start(command_line, lang, trace=trace)
        return run.wait(timeout), run

    def click(self, caption, button, lang=CP936, find_ms=60000, exit_ms=0):
        """Answers the next box with this caption; returns its text as the user saw it."""
        result = bounded(
            ["wine", r"C:\tests\wintool.exe", "click", utf16_hex(caption), str(button), str(find_ms),
             str(exit_ms)],
            "answering the %r box" % caption, find_ms / 1000 + exit_ms / 1000 + 60,
            env=self.env(lang), cwd=DRIVE_C, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if result.returncode == 2:
            raise AssertionError("no box captioned %r appeared" % caption)
        if result.returncode == 3:
            raise AssertionError("the process of the %r box did not end" % caption)
        if result.returncode != 0:
            raise AssertionError("wintool click failed with %d" % result.returncode)
        return bytes.fromhex(result.stdout.decode().strip()).decode("utf-16-le")

    def post_to_window(self, caption, find_ms=60000):
        """Posts the thread of the visible window with this caption what any program of the
        desktop may: a box request with a pointer of its choosing, an end, a quit."""
        result = bounded(
            ["wine", r"C:\tests\wintool.exe", "post", utf16_hex(caption), str(find_ms)],
            "posting to the %r window" % caption, find_ms / 1000 + 60, env=self.env(CP936),
            cwd=DRIVE_C, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if result.returncode == 2:
            raise AssertionError("no window captioned %r appeared" % caption)
        if result.returncode != 0:
            raise AssertionError("wintool post failed with %d" % result.returncode)

    def hold(self, win_path, ms=60000):
        """Holds a file open without sharing from another process until release() or ms."""
        proc = subprocess.Popen(
            ["wine", r"C:\tests\wintool.exe", "hold", utf16_hex(win_path), str(ms)],
            env=self.env(CP1252), cwd=DRIVE_C, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        holder = Holder(proc)
        ready, _, _ = select.select([proc.stdout], [], [], 60)
        if not ready or proc.stdout.readline().strip() != b"held":
            holder.release()
            raise AssertionError("could not hold %s within 60 s" % win_path)
        return holder

    def lock(self, win_path, ms=120000):
        """Keeps the byte that the program's log writers take turns by locked, from another
        process that opened the file as any reader may, until release() or ms."""
        proc = subprocess.Popen(
            ["wine", r"C:\tests\wintool.exe", "lock", utf16_hex(win_path), str(ms)],
            env=self.env(CP1252), cwd=DRIVE_C, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        holder = Holder(proc)
        ready, _, _ = select.select([proc.stdout], [], [], 60)
        if not ready or proc.stdout.readline().strip() != b"locked":
            holder.release()
            raise AssertionError("could not lock %s within 60 s" % win_path)
        return holder

    def startup(self, kind, name, find_ms=60000):
        """How a running program was started, read from its own process parameters: (command
        line, show state), the show state None when its starter set none. kind "box" finds the
        program by the caption of a box it shows, "process" by its file name."""
        result = bounded(
            ["wine", r"C:\tests\wintool.exe", "startup", kind, utf16_hex(name), str(find_ms)],
            "reading how %s was started" % name, find_ms / 1000 + 60, env=self.env(CP1252),
            cwd=DRIVE_C, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if result.returncode == 2:
            raise AssertionError("no %s %r appeared" % (kind, name))
        if result.returncode != 0:
            raise AssertionError("wintool startup failed with %d" % result.returncode)
        hex_line, show = result.stdout.decode().splitlines()[:2]
        show = show.split()[1]
        return (bytes.fromhex(hex_line.strip()).decode("utf-16-le"),
                None if show == "none" else int(show))

    def listing(self, win_dir):
        """The names in a directory, in the order the system lists them."""
        out = self.wine([r"C:\tests\wintool.exe", "list", utf16_hex(win_dir)])
        return [bytes.fromhex(line.strip()).decode("utf-16-le") for line in out.split()]

    def short_path(self, win_path):
        """The short (8.3) spelling that Windows gives an existing path."""
        result = bounded(["wine", r"C:\tests\wintool.exe", "short", utf16_hex(win_path)],
                         "wintool short", 60, env=self.env(CP1252), cwd=DRIVE_C,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if result.returncode != 0:
            raise AssertionError("no short spelling of %s" % win_path)
        return bytes.fromhex(result.stdout.decode().strip()).decode("utf-16-le")

    def restart(self):
        """Restarts the prefix once nothing runs in it; the restart carries out the queue of
        deletions at restart, and must not bring back what keeps the prefix from reaching the
        Linux side."""
        self.wait_idle()
        self.wine(["wineboot", "-r"], timeout=120)
        self.wait_idle()
        if os.path.lexists(os.path.join(PREFIX, "dosdevices", "z:")):
            raise AssertionError("the restart brought back the Z: drive")
        users = os.path.join(DRIVE_C, "users")
        for user in os.listdir(users):
            for name in os.listdir(os.path.join(users, user)):
                if os.path.islink(os.path.join(users, user, name)):
                    raise AssertionError("the restart linked %s\\%s to the Linux side" % (user, name))

    def temp_dir(self):
        """The prefix's temporary directory as Windows reports it."""
        out = self.wine(["cmd", "/c", "echo", "%TEMP%"])
        return out.strip().splitlines()[-1].strip()

    def system_temp_dir(self):
        """The Windows temporary directory as the program spells it: the Windows directory
        and Temp. Every process in a prefix runs elevated, so the relocated copy goes there."""
        out = self.wine(["cmd", "/c", "echo", "%windir%"])
        return out.strip().splitlines()[-1].strip() + "\\Temp"

    def set_shell_folders(self, **folders):
        """Points the user's shell folders (Programs=..., Desktop=...) at test directories.
        Wine's explorer rewrites Shell Folders from User Shell Folders, so both are set."""
        for name, path in folders.items():
            for key in ("Shell Folders", "User Shell Folders"):
                self.reg_set(SHELL_FOLDERS + "\\" + key, name, path)

    def wait_idle(self, timeout=60):
        """Waits until no program is left running in the prefix (children included)."""
        bounded(["wineserver", "-w"], "the prefix's last program", timeout, env=self.env(CP1252),
                check=True)

    def run_installer(self, installer, setup):
        """Copies an installer to setup (a Windows path) and runs it silently to its end."""
        shutil.copy(installer, to_unix(setup))
        self.wine([setup, "/S"], timeout=120)
        self.wait_idle()

    def keep_server(self, idle=True):
        """Keeps the prefix's server alive until close(): the first program after the last one
        ended would start it afresh, and a fresh start carries out the restart queue. With
        idle False it keeps the server that runs now (or starts one) without waiting for its
        programs, so that a queue read after a run is the run's even on a loaded machine, where
        the server may end between the run's end and the read; restart() cannot follow then."""
        if idle:
            self.wait_idle()
        bounded(["wineserver", "-p"], "a lasting wineserver", 60, env=self.env(CP1252),
                check=True)

    def close(self):
        bounded(["wineserver", "-k"], "ending the prefix's programs", 60, env=self.env(CP1252))
        bounded(["wineserver", "-w"], "the prefix's wineserver", 60, env=self.env(CP1252))

    # --- the registry ------------------------------------------------------------------------

    def reg_values(self, key, view=None):
        """The value names under a key, or an empty list when it is missing. A query that fails
        for any other reason is an error: read as empty, it would pass every check that nothing
        is there. view 32 or 64 picks the registry view."""
        code, out = self.wine_result(["reg", "query", key] + self._view(view))
        if code != 0:
            if code == 1 and NO_KEY in out:
                return []
            raise AssertionError("reg query %s failed with %d: %s" % (key, code, out.strip()))
        names = []
        for line in out.splitlines():
            m = re.match(r"^    (.*?)    REG_\w+", line)
            if m:
                names.append(m.group(1))
        return names

    def reg_value(self, key, name, view=None):
        """(type, data) of a value, or (None, None) when it is missing."""
        code, out = self.wine_result(["reg", "query", key, "/v", name] + self._view(view))
        m = re.search(r"^    %s    (REG_\w+)    (.*?)\s*$" % re.escape(name), out, re.M)
        return (m.group(1), m.group(2)) if code == 0 and m else (None, None)

    def reg_data(self, key, name, view=None):
        """The data of a value that must be there."""
        data = self.reg_value(key, name, view)[1]
        if data is None:
            raise AssertionError("no %s in %s" % (name, key))
        return data

    def fresh_file(self, win_path):
        """A path on C: with no file at it, for a run to make (a log, say)."""
        if os.path.exists(to_unix(win_path)):
            os.remove(to_unix(win_path))
        return win_path

    @staticmethod
    def _view(view):
        return ["/reg:%d" % view] if view else []

    def reg_set(self, key, name, value, kind="REG_SZ", view=None):
        self.wine(["reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f"] +
                  self._view(view))

    def reg_delete_key(self, key, view=None):
        """Deletes a key and all below it; a key that is not there is no error."""
        code, out = self.wine_result(["reg", "delete", key, "/f"] + self._view(view))
        if code != 0 and not (code == 1 and NO_KEY in out):
            raise AssertionError("reg delete %s failed with %d: %s" % (key, code, out.strip()))

    def reg_export(self, key):
        """The lines of a key's UTF-16 export, or [] when the key is missing. `reg query`
        prints names in the console's code page, which garbles what it cannot spell, and joins
        a REG_MULTI_SZ's strings with a literal \\0."""
        export = r"C:\tests\export.reg"
        path = to_unix(export)
        if os.path.exists(path):
            os.remove(path)
        code, out = self.wine_result(["reg", "export", key, export, "/y"])
        if code != 0:
            if code == 1 and NO_KEY in out:
                return []
            raise AssertionError("reg export %s failed with %d: %s" % (key, code, out.strip()))
        with open(path, "rb") as f:
            text = f.read().decode("utf-16")
        os.remove(path)
        return text.replace("\\\r\n", "").splitlines()

    def registered(self):
        """The paths of the registered test controls, in any script."""
        names = []
        for line in self.reg_export(REGISTERED_KEY):
            if line.startswith('"') and '"=' in line:
                names.append(line[1:line.rindex('"=')].replace("\\\\", "\\"))
        return sorted(names)

    def pending_removals(self):
        """PendingFileRenameOperations as (source, target) pairs."""
        start = '"PendingFileRenameOperations"=hex(7):'
        for line in self.reg_export(SESSION_MANAGER):
            if line.startswith(start):
                hex_bytes = line[len(start):].replace(" ", "").split(",")
                data = bytes(int(b, 16) for b in hex_bytes if b).decode("utf-16-le")
                # Every string ends in a zero, and one more zero ends the list.
                items = data[:-1].split("\0")[:-1]
                return list(zip(items[0::2], items[1::2]))
        return []

    # --- installations ------------------------------------------------------------------------

    def install(self, win_dir, settings=None, controls=(), files=()):
        """Lays out an installation: axsetup.exe, an optional settings file (text, CRLF lines),
        copies of the test control under the given relative names, and plain files."""
        unix = to_unix(win_dir)
        if os.path.exists(unix):
            shutil.rmtree(unix)
        os.makedirs(unix)
        shutil.copy(EXE, os.path.join(unix, "axsetup.exe"))
        if settings is not None:
            with open(os.path.join(unix, "axsetup.ini"), "wb") as f:
                f.write(settings.replace("\n", "\r\n").encode("cp936"))
        for name in controls:
            path = os.path.join(unix, *name.split("\\"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            shutil.copy(TESTCTL, path)
        for name in files:
            path = os.path.join(unix, *name.split("\\"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(name)
        return unix


class Holder:
    def __init__(self, proc):
        self.proc = proc

    def release(self):
        self.proc.kill()
        self.proc.wait(timeout=30)
        self.proc.stdout.close()


class Run:
    """One started program and what Wine's trace says about it and its children.

    Once wintool has ended, every reading of the trace first checks that it shows the program's
    own start: a trace that records nothing would pass every check that nothing was started or
    shown."""

    def __init__(self, proc, log_path, command_line):
        self.proc = proc
        self.log_path = log_path
        self.command_line = command_line

    def wait(self, timeout=RUN_LIMIT):
        try:
            code = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s did not end within %d s" %
                                 (self.command_line, timeout)) from None
        if code == STILL_ACTIVE:
            raise AssertionError("%s did not end within %d s" % (self.command_line, RUN_LIMIT))
        if code == NO_STATION:
            raise AssertionError("no window station could be made for %s" % self.command_line)
        if code == NOT_STARTED:
            raise AssertionError("%s could not be started" % self.command_line)
        # The whole exit code, as wintool printed it: the process's own status keeps only its
        # low byte (1603 would read as 67).
        with open(self.log_path + ".out", "rb") as f:
            m = re.search(rb"^exit (\d+)\s*$", f.read(), re.M)
        if not m:
            raise AssertionError("wintool did not report the exit code of %s" % self.command_line)
        return int(m.group(1))

    def trace(self):
        with open(self.log_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        if self.proc.poll() is not None and self.command_line not in self._starts(text):
            raise AssertionError("the trace %s does not show the start of %s" %
                                 (self.log_path, self.command_line))
        return text

    @staticmethod
    def _starts(text):
        return [decode_trace_string(m) for m in TRACED_START.findall(text)]

    def boxes(self):
        """The texts of the boxes shown so far, in order."""
        return [decode_trace_string(m) for m in TRACED_BOX.findall(self.trace())]

    def started(self):
        """The command lines started through CreateProcess, in order, wintool's own first. Wine
        starts helpers of its own on demand: compare children() where they must not count."""
        return self._starts(self.trace())

    def box_calls(self, owned=()):
        """(text, caption, style) of every MessageBoxW call with no owner, in order; a call with
        an owner fails the test, unless its caption is among owned (the progress window owns the
        notices while it is up). Needs the "+relay" trace."""
        calls = []
        for owner, text, caption, style in TRACED_BOX_CALL.findall(self.trace()):
            if int(owner, 16) != 0 and decode_trace_string(caption) not in owned:
                raise AssertionError("a box with the owner %s: %s" % (owner, text))
            calls.append((decode_trace_string(text), decode_trace_string(caption), int(style, 16)))
        return calls

    def started_matching(self, needle):
        return [c for c in self.started() if needle.lower() in c.lower()]

    def children(self):
        """What the program and its copies started, in order: the registration program and
        copies of the program. The program's own start and Wine's helpers are left out."""
        own = program_name(self.command_line).lower()
        starts = self.started()
        if self.command_line in starts:
            starts.remove(self.command_line)
        return [c for c in starts if program_name(c).lower() in ("regsvr32.exe", own)]


class WineTestCase(unittest.TestCase):
    """A suite with a display and a prefix of its own."""

    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.w = Wine(cls.display)

    @classmethod
    def tearDownClass(cls):
        cls.w.close()
        cls.display.close()

    def tearDown(self):
        # A failed test may leave a box up: end everything before the next one.
        self.w.close()
