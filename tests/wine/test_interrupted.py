"""An uninstall cut off halfway under Wine, as a crash, Task Manager or a power cut would cut
it: the Linux process of the relocated copy, or of the program that waits for it, is killed
(SIGKILL) while the copy purges a large installation; the copy ends with its waiting program.
Wine reports exit code 0 to a process that waited for one killed so; the caller's exit code is
read past 255 through wintool."""

import os
import signal
import unittest

from harness import (EXIT_RESTART, PREFIX, WineTestCase, poll, to_unix)

MACHINE_LIST = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
PROGRAMS = r"C:\interrupted shell\Programs"
DESKTOP = r"C:\interrupted shell\Desktop"
SETTINGS = "[RegActiveX]\n\n[UnInstall]\nProgramMenuDir=Cut Tools\nDeskTop=Cut\n"
FILES = 6000


def prefix_processes():
    """(pid, command line bytes) of every Linux process of this suite's prefix: other prefixes
    on the machine run programs of the same names."""
    own = b"WINEPREFIX=" + PREFIX.encode()
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if own not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                found.append((int(pid), f.read().replace(b"\0", b" ")))
        except OSError:
            continue  # ended meanwhile
    return found


class Interrupted(WineTestCase):
    def install(self, name):
        """A per-machine installation of FILES files with a menu folder, a desktop shortcut and
        its entry in Programs and Features; returns (directory, Linux path, quiet line)."""
        win_dir = "C:\\Program Files\\" + name
        self.w.set_shell_folders(Programs=PROGRAMS, Desktop=DESKTOP)
        unix = self.w.install(win_dir, SETTINGS)
        for i in range(FILES):
            with open(os.path.join(unix, "data%05d.bin" % i), "w") as f:
                f.write("x")
        for link in (PROGRAMS + r"\Cut Tools\Cut.lnk", DESKTOP + r"\Cut.lnk"):
            path = to_unix(link)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()
        line = '"%s\\axsetup.exe" /S /U' % win_dir
        key = MACHINE_LIST + "\\axsetup-e2e " + name
        self.w.reg_set(key, "UninstallString", '"%s\\axsetup.exe" /U' % win_dir)
        self.w.reg_set(key, "QuietUninstallString", line)
        self.addCleanup(self.w.reg_delete_key, key)
        return win_dir, unix, line, key

    def kill_halfway(self, unix, which):
        """Kills the process whose command line which() accepts once the purge has deleted a
        third of the files; returns how many entries were left at the kill."""
        pid = poll("the process to kill", lambda: next(
            (p for p, line in prefix_processes() if which(line)), None))
        poll("the purge under way", lambda: len(os.listdir(unix)) < FILES * 2 // 3, timeout=60,
             interval=0.005)
        os.kill(pid, signal.SIGKILL)
        poll("the killed process's end", lambda: not os.path.exists("/proc/%d" % pid))
        return len(os.listdir(unix)) if os.path.isdir(unix) else 0

    def left(self, win_dir, key):
        """What of the installation is left: its directory, menu folder, shortcut, entry."""
        return [what for what, there in (
            ("directory", os.path.exists(to_unix(win_dir))),
            ("menu folder", os.path.exists(to_unix(PROGRAMS + r"\Cut Tools"))),
            ("shortcut", os.path.exists(to_unix(DESKTOP + r"\Cut.lnk"))),
            ("entry", self.w.reg_values(key) != [])) if there]

    def test_a_copy_killed_halfway_is_not_reported_done_and_its_entry_finishes_the_uninstall(self):
        win_dir, unix, line, key = self.install("Cut App")
        run = self.w.start(line)
        at_kill = self.kill_halfway(unix, lambda cmd: b"axsetup-" in cmd and b"/U" in cmd)
        code = run.wait()
        self.assertNotIn(code, (0, EXIT_RESTART))
        # Cut off halfway: files stay, and the entry's line still starts the uninstall.
        remaining = os.listdir(unix)
        self.assertGreater(len(remaining), 2, at_kill)
        self.assertLess(len(remaining), FILES)
        quiet = [entry for entry in self.w.reg_export(key) if entry.startswith('"QuietUninstallString"')]
        self.assertEqual(len(quiet), 1, quiet)
        program = quiet[0].split('="', 1)[1].replace('\\"', '"').replace("\\\\", "\\")
        self.assertTrue(program.startswith('"'), program)
        self.assertTrue(os.path.isfile(to_unix(program[1:].split('"', 1)[0])), program)
        self.w.wait_idle()

        again, _ = self.w.run(line)
        self.assertEqual(again, 0)
        self.assertEqual(self.left(win_dir, key), [])

    def test_the_waiting_program_killed_halfway_ends_the_copy_and_its_entry_finishes(self):
        # The copy is bound to its waiting program: nothing goes on working that the caller,
        # whose time limit ended it, takes for ended, and the next run finds nothing left
        # working.
        win_dir, unix, line, key = self.install("Waiter App")
        exe = (win_dir + "\\axsetup.exe").encode()
        run = self.w.start(line)
        self.kill_halfway(unix, lambda cmd: exe in cmd and b"axsetup-" not in cmd
                          and b"wintool" not in cmd)
        run.wait()  # the caller, whose program was killed
        poll("the copy's end", lambda: not [p for p, cmd in prefix_processes()
                                            if b"axsetup-" in cmd and b"/U" in cmd], timeout=30)
        remaining = os.listdir(unix)
        self.assertGreater(len(remaining), 2)
        self.assertLess(len(remaining), FILES)
        self.w.wait_idle()
        again, _ = self.w.run(line)
        self.assertEqual(again, 0)
        self.assertEqual(self.left(win_dir, key), [])


if __name__ == "__main__":
    unittest.main()
