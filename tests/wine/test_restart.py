"""An uninstall that Windows counts as finished, under Wine: what is in use goes at the restart,
and the installation's entries in Programs and Features go with it."""

import os
import unittest

from harness import (EXIT_DECLINED, EXIT_FAILED, EXIT_RESTART, IDNO, IDOK, IDYES, NOTICE,
                     QUESTION, WineTestCase, question, queued, to_unix)

RUNNER = r"C:\runner\axsetup.exe"  # the program run from outside the directory it removes
UNINSTALL_LIST = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
MACHINE_LIST = "HKLM\\" + UNINSTALL_LIST
USER_LIST = "HKCU\\" + UNINSTALL_LIST


class Restart(WineTestCase):
    maxDiff = None

    def setUp(self):
        self.w.install(r"C:\runner")

    def test_a_held_file_waits_for_the_restart_which_leaves_no_trace(self):
        win_dir = r"C:\restart app"
        held = win_dir + r"\held.dat"
        unix = self.w.install(win_dir, files=["a.txt", "held.dat", "z.txt"])
        holder = self.w.hold(held)
        try:
            run = self.w.start('"%s" /U"%s"' % (RUNNER, win_dir))
            self.w.click(QUESTION, IDYES)
            self.assertEqual(self.w.click(NOTICE, IDOK, exit_ms=60000), queued(held))
            self.assertEqual(run.wait(), EXIT_RESTART)
        finally:
            holder.release()
        self.assertEqual(run.boxes(), [question(win_dir), queued(held)])
        self.assertEqual(os.listdir(unix), ["held.dat"])  # until the restart

        # The queue is the prefix's: only this run's two entries, in order, are this test's.
        entries = [("\\??\\" + held, ""), ("\\??\\" + win_dir, "")]
        pending = self.w.pending_removals()
        self.assertIn(entries[0], pending)
        at = pending.index(entries[0])
        self.assertEqual(pending[at:at + 2], entries)

        self.w.restart()
        self.assertFalse(os.path.lexists(unix))
        self.assertNotIn(entries[0], self.w.pending_removals())

    def make_entries(self, win_dir):
        """Entries of the uninstall list that name win_dir's program in every way an installer
        may write one, and entries that name another; returns them as {(list key, name, view):
        whether it is the installation's}. They are deleted after the test."""
        short = self.w.short_path(win_dir + r"\axsetup.exe")
        self.assertNotEqual(short.lower(), (win_dir + r"\axsetup.exe").lower())
        program = win_dir + r"\axsetup.exe"
        rows = [
            (MACHINE_LIST, "axsetup-e2e quoted", 32, "UninstallString", '"%s" /U' % program, True),
            (MACHINE_LIST, "axsetup-e2e unquoted", 64, "UninstallString", program + " /U", True),
            (MACHINE_LIST, "axsetup-e2e quiet", 64, "QuietUninstallString",
             '"%s" /S /U' % program, True),
            (USER_LIST, "axsetup-e2e short", None, "UninstallString", short + " /U", True),
            (MACHINE_LIST, "axsetup-e2e like-named", 32, "UninstallString",
             '"%s2\\axsetup.exe" /U' % win_dir, False),
            (MACHINE_LIST, "axsetup-e2e quoted", 64, "UninstallString",
             '"%s2\\axsetup.exe" /U' % win_dir, False),
            (USER_LIST, "axsetup-e2e other program", None, "UninstallString",
             '"%s\\other.exe" /U' % win_dir, False),
        ]
        entries = {}
        for list_key, name, view, value, command, ours in rows:
            key = list_key + "\\" + name
            self.addCleanup(self.w.reg_delete_key, key, view)
            self.w.reg_delete_key(key, view)
            self.w.reg_set(key, value, command, view=view)
            self.w.reg_set(key, "DisplayName", name, view=view)
            entries[(key, view)] = ours
        # An entry goes with the keys below it.
        self.w.reg_set(MACHINE_LIST + r"\axsetup-e2e quoted\Details", "Note", "x", view=32)
        return entries

    def remaining(self, entries):
        return {entry: bool(self.w.reg_values(*entry)) for entry in entries}

    def test_the_installations_entries_go_and_every_other_stays(self):
        win_dir = r"C:\entries app"
        self.w.install(win_dir, files=["other.exe"])
        self.w.install(win_dir + "2")
        entries = self.make_entries(win_dir)
        run = self.w.start('"%s" /U"%s"' % (RUNNER, win_dir))
        self.w.click(QUESTION, IDYES, exit_ms=60000)
        self.assertEqual(run.wait(), 0)
        self.assertFalse(os.path.exists(to_unix(win_dir)))
        self.assertEqual(self.remaining(entries),
                         {entry: not ours for entry, ours in entries.items()})
        self.assertEqual(self.w.reg_values(MACHINE_LIST + r"\axsetup-e2e quoted\Details", 32), [])

    def test_every_entry_stays_after_no_or_while_the_directory_stays(self):
        win_dir = r"C:\entries kept"
        self.w.install(win_dir)
        entries = self.make_entries(win_dir)
        everything = {entry: True for entry in entries}

        run = self.w.start('"%s" /U"%s"' % (RUNNER, win_dir))
        self.w.click(QUESTION, IDNO, exit_ms=60000)
        self.assertEqual(run.wait(), EXIT_DECLINED)
        self.assertEqual(self.remaining(entries), everything)

        # A sub-directory is never purged, so the directory stays past any restart.
        self.w.install(win_dir, files=[r"data\keep.txt"])
        run = self.w.start('"%s" /U"%s"' % (RUNNER, win_dir))
        self.w.click(QUESTION, IDYES, exit_ms=60000)
        self.assertEqual(run.wait(), EXIT_FAILED)
        self.assertTrue(os.path.isdir(to_unix(win_dir + r"\data")))
        self.assertEqual(self.remaining(entries), everything)
        self.assertEqual(self.w.reg_values(MACHINE_LIST + r"\axsetup-e2e quoted\Details", 32),
                         ["Note"])


    def test_a_target_spelled_with_a_trailing_blank_removes_its_entries(self):
        # Windows drops the blank: "C:\entries blank " is the directory whose entries these are.
        win_dir = r"C:\entries blank"
        self.w.install(win_dir)
        entries = []
        for list_key, view in ((MACHINE_LIST, 32), (USER_LIST, None)):
            key = list_key + r"\axsetup-e2e blank"
            self.addCleanup(self.w.reg_delete_key, key, view)
            self.w.reg_set(key, "UninstallString", '"%s\\axsetup.exe" /U' % win_dir, view=view)
            entries.append((key, view))
        run = self.w.start('"%s" /U"%s "' % (RUNNER, win_dir))
        self.w.click(QUESTION, IDYES, exit_ms=60000)
        self.assertEqual(run.wait(), 0)
        self.assertFalse(os.path.exists(to_unix(win_dir)))
        self.assertEqual(self.remaining(entries), {entry: False for entry in entries})

    def test_a_directory_another_program_stands_in_goes_at_the_restart(self):
        # The caller's current directory is the installation (a command prompt opened there):
        # its files still go, and the directory waits for the restart, not refused.
        win_dir = r"C:\restart cwd"
        unix = self.w.install(win_dir, "[UnInstall]\n", files=["a.txt"])
        run = self.w.start('"%s\\axsetup.exe" /U' % win_dir, cwd=win_dir)
        self.w.click(QUESTION, IDYES)
        self.assertEqual(run.wait(), EXIT_RESTART)
        self.assertEqual(run.boxes(), [question(win_dir)])
        self.assertEqual(os.listdir(unix), [])
        self.assertIn(("\\??\\" + win_dir, ""), self.w.pending_removals())


if __name__ == "__main__":
    unittest.main()
