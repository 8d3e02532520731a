"""What stays of an uninstall keeps it finishable, under Wine, on installations a real installer
(Debian's nsis) made: a file held open without delete sharing, a process standing in the
directory, and a folder watcher (a handle that shares deletion, as a file manager's window
holds). Each run ends finished (0, or 3010 with the restart finishing it) or ends 1603 with the
program, its settings and its entry in place, so that the entry's quiet line, run again once the
cause is gone, finishes it. `C:\\` is made writable by others, as Windows' own `C:\\` lets
every user add folders there. And a settings file swapped for a link while a notice is up
moves nothing of the link's target."""

import os
import re
import select
import shutil
import stat
import subprocess
import unittest

from harness import (CP1252, DRIVE_C, EXIT_FAILED, EXIT_RESTART, Holder, IDOK, IDYES, NOTICE,
                     QUESTION, ROOT, WineTestCase, build_installer, poll, to_unix, utf16_hex)

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                       "per_machine")
PRODUCT = "AxSetup Machine Product"
ENTRY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\AxSetupMachineProduct"


class WhatStays(WineTestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.installer = os.path.join(ROOT, "what-stays-setup.exe")
        build_installer(FIXTURE, "installer.nsi", cls.installer)

    def install(self):
        """Installs the product with its real installer and adds files of its own; returns
        (directory, quiet line)."""
        self.w.run_installer(self.installer, r"C:\tests\what-stays-setup.exe")
        self.addCleanup(self.w.reg_delete_key, ENTRY, 32)
        quiet = self.query("QuietUninstallString")
        win_dir = quiet[1:quiet.index('"', 1)].rsplit("\\", 1)[0]
        self.addCleanup(shutil.rmtree, to_unix(win_dir), True)
        for name in ("a.txt", "held.dat", "z.txt"):
            with open(os.path.join(to_unix(win_dir), name), "w") as f:
                f.write(name)
        return win_dir, quiet

    def query(self, name):
        return self.w.reg_data(ENTRY, name, view=32)

    def others_may_add_to_c(self):
        """Lets others add folders to C:\\ for the test, as on Windows."""
        mode = os.stat(DRIVE_C).st_mode
        os.chmod(DRIVE_C, mode | stat.S_IWOTH)
        self.addCleanup(os.chmod, DRIVE_C, mode)

    def entry_stays(self):
        return self.w.reg_values(ENTRY, view=32) != []

    def started_in(self, win_dir, *args):
        """The tests' wintool run with win_dir as its current directory (standing in it);
        returns its Holder once it reports."""
        anchor = r"C:\tests\anchor-stand.txt"
        with open(to_unix(anchor), "w") as f:
            f.write("anchor")
        proc = subprocess.Popen(
            ["wine", r"C:\tests\wintool.exe"] + list(args or ("hold", utf16_hex(anchor), "120000")),
            env=self.w.env(CP1252), cwd=to_unix(win_dir), stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        holder = Holder(proc)
        ready, _, _ = select.select([proc.stdout], [], [], 60)
        if not ready or proc.stdout.readline().strip() not in (b"held", b"watching"):
            holder.release()
            raise AssertionError("wintool %s did not start within 60 s" % " ".join(args))
        return holder

    def watch(self, win_dir):
        return self.started_in(r"C:\tests", "watch", utf16_hex(win_dir), "120000")

    def finishes(self, win_dir, quiet, cause):
        """Runs the entry's quiet line with cause() holding the installation; checks that it
        ends finished, or ends 1603 with the way back whose line then finishes it. Returns
        (exit code, what was left), for the record."""
        unix = to_unix(win_dir)
        holder = cause(win_dir)
        try:
            run = self.w.start(quiet, CP1252)
            code = run.wait()
            self.assertEqual(run.boxes(), [])
            left = sorted(os.listdir(unix)) if os.path.isdir(unix) else None
            entry = self.entry_stays()
        finally:
            holder.release()
        record = (code, left, entry)
        if code == 0:
            self.assertIsNone(left, record)
            self.assertFalse(entry, record)
            return record
        if code == EXIT_RESTART:
            self.assertFalse(entry, record)
            self.w.restart()
            self.assertFalse(os.path.lexists(unix), record)
            return record
        self.assertEqual(code, EXIT_FAILED, record)
        # The way back: the program, its settings and its entry, whose line now finishes it.
        self.assertTrue(entry, record)
        self.assertIn("axsetup.exe", left, record)
        self.assertIn("axsetup.ini", left, record)
        self.w.wait_idle()
        again = self.w.start(quiet, CP1252)
        code_again = again.wait()
        if code_again == EXIT_RESTART:
            self.w.restart()
        else:
            self.assertEqual(code_again, 0, record)
        self.assertFalse(os.path.lexists(unix), record)
        self.assertFalse(self.entry_stays(), record)
        return record

    def test_a_held_file_ends_finished_or_with_a_way_back(self):
        self.others_may_add_to_c()
        win_dir, quiet = self.install()
        record = self.finishes(win_dir, quiet, lambda d: self.w.hold(d + r"\held.dat"))
        print("held file:", record)

    def test_a_process_standing_in_the_directory_ends_finished_or_with_a_way_back(self):
        self.others_may_add_to_c()
        win_dir, quiet = self.install()
        record = self.finishes(win_dir, quiet, lambda d: self.started_in(d))
        print("standing process:", record)

    def test_a_folder_watcher_ends_finished_and_is_told_as_it_is(self):
        self.others_may_add_to_c()
        win_dir, quiet = self.install()
        record = self.finishes(win_dir, quiet, self.watch)
        print("folder watcher:", record)
        # The directory went with its watcher: the name was not free while it watched.
        self.assertNotEqual(record[0], 0, record)

    def test_a_settings_file_swapped_for_a_link_while_a_notice_is_up_moves_nothing_it_leads_to(self):
        win_dir, _ = self.install()
        unix = to_unix(win_dir)
        victim = r"C:\what stays victim"
        victim_unix = to_unix(victim)
        os.makedirs(victim_unix, exist_ok=True)
        self.addCleanup(shutil.rmtree, victim_unix, True)
        theirs = {"axsetup.exe": "another product's program", "data.txt": "another's data"}
        for name, text in theirs.items():
            with open(os.path.join(victim_unix, name), "w") as f:
                f.write(text)
        log = r"C:\tests\what-stays-swap.log"
        if os.path.exists(to_unix(log)):
            os.remove(to_unix(log))
        holder = self.w.hold(win_dir + r"\held.dat")
        try:
            run = self.w.start('"%s\\axsetup.exe" /L"%s" /U' % (win_dir, log))
            self.w.click(QUESTION, IDYES)
            poll("the held file's notice", lambda: len(run.boxes()) >= 2)
            # While the held file's notice is up, the settings file becomes a link.
            ini = os.path.join(unix, "axsetup.ini")
            self.assertTrue(os.path.isfile(ini))
            os.remove(ini)
            os.symlink(victim_unix, ini)
            self.w.click(NOTICE, IDOK, exit_ms=60000)
            code = run.wait()
        finally:
            holder.release()
        print("swapped link:", code, sorted(os.listdir(unix)) if os.path.isdir(unix) else None)
        self.assertTrue(os.path.islink(os.path.join(unix, "axsetup.ini")))
        self.assertEqual(sorted(os.listdir(victim_unix)), sorted(theirs))
        for name, text in theirs.items():
            with open(os.path.join(victim_unix, name)) as f:
                self.assertEqual(f.read(), text)
        # Nothing of the target went aside for the restart either.
        for source, _ in self.w.pending_removals():
            self.assertNotIn("data.txt", source)
        self.assertEqual(code, EXIT_FAILED)
        self.assertTrue(self.entry_stays())
        # The held file waits for the restart where it is, so the settings file was reached;
        # the directory as it was then holds a link where it was: the way back stays.
        with open(to_unix(log), encoding="utf-8") as f:
            text = f.read()
        self.assertRegex(text, r"not deleted %s\\held\.dat: error 32 ERROR_SHARING_VIOLATION: "
                         r"(not moved aside \(error \d+\); )?queued in place, deleted at the "
                         r"restart" % re.escape(win_dir))
        self.assertIn("kept %s\\axsetup.ini: a folder made after the listing" % win_dir, text)
        os.remove(os.path.join(unix, "axsetup.ini"))

    def log_text(self, log):
        with open(to_unix(log), encoding="utf-8") as f:
            return f.read()

    def fresh_log(self, name):
        return self.w.fresh_file("C:\\tests\\%s.log" % name)

    def test_a_file_that_comes_after_the_listing_keeps_the_way_back(self):
        win_dir, quiet = self.install()
        unix = to_unix(win_dir)
        log = self.fresh_log("what-stays-late")
        holder = self.w.hold(win_dir + r"\held.dat")
        try:
            run = self.w.start('"%s\\axsetup.exe" /L"%s" /U' % (win_dir, log))
            self.w.click(QUESTION, IDYES)
            # The held file's notice is up: the listing is done, the last names are not.
            poll("the held file's notice", lambda: len(run.boxes()) >= 2)
            with open(os.path.join(unix, "late.log"), "w") as f:
                f.write("the product's tray program still writing")
            self.w.click(NOTICE, IDOK, exit_ms=60000)
            code = run.wait()
        finally:
            holder.release()
        left = sorted(os.listdir(unix))
        print("late file:", code, left)
        self.assertEqual(code, EXIT_FAILED, self.log_text(log))
        self.assertTrue(self.entry_stays())
        for name in ("axsetup.exe", "axsetup.ini", "late.log"):
            self.assertIn(name, left)
        self.assertIn("kept %s\\late.log: it came after the listing" % win_dir, self.log_text(log))
        # The entry's line finishes it once the file is no longer held.
        self.w.wait_idle()
        code_again = self.w.start(quiet, CP1252).wait()
        self.assertEqual(code_again, 0)
        self.assertFalse(os.path.lexists(unix))
        self.assertFalse(self.entry_stays())

    def test_a_file_gone_since_the_listing_counts_as_gone(self):
        win_dir, quiet = self.install()
        unix = to_unix(win_dir)
        for i in range(200):
            with open(os.path.join(unix, "f%03d.txt" % i), "w") as f:
                f.write("filler")
        # The one the purge reaches last of all before the settings file and the program.
        victim = [n for n in self.w.listing(win_dir)
                  if n.lower() not in ("axsetup.exe", "axsetup.ini")][-1]
        log = self.fresh_log("what-stays-gone")
        # Removed by another program once the purge has begun: the product's own process
        # removing its lock file as it ends.
        vanisher = self.started_in(r"C:\tests", "vanish", utf16_hex(win_dir),
                                   utf16_hex(win_dir + "\\" + victim), "120000")
        try:
            program = quiet[:quiet.index('"', 1) + 1]
            code, run = self.w.run('%s /S /L"%s" /U' % (program, log), CP1252)
        finally:
            vanisher.release()
        text = self.log_text(log)
        print("gone file:", code, victim)
        self.assertIn("gone %s\\%s: it went since the listing" % (win_dir, victim), text)
        self.assertEqual(code, 0, text)
        self.assertEqual(run.boxes(), [])
        self.assertFalse(os.path.lexists(unix))
        self.assertFalse(self.entry_stays())
        for source, _ in self.w.pending_removals():
            self.assertNotIn(victim, source)

    def test_a_read_only_hard_link_leaves_the_other_files_attributes_alone(self):
        win_dir, quiet = self.install()
        outside = r"C:\what stays outside"
        outside_unix = to_unix(outside)
        os.makedirs(outside_unix, exist_ok=True)
        self.addCleanup(shutil.rmtree, outside_unix, True)
        theirs = os.path.join(outside_unix, "shared.dat")
        with open(theirs, "w") as f:
            f.write("another product's data")
        os.link(theirs, os.path.join(to_unix(win_dir), "shared.dat"))
        read_only_hidden_system = 0x27  # with the archive bit
        target = outside + r"\shared.dat"
        self.w.wine([r"C:\tests\wintool.exe", "attributes", utf16_hex(target),
                     str(read_only_hidden_system)])
        before = int(self.w.wine([r"C:\tests\wintool.exe", "attributes", utf16_hex(target)]))
        self.assertEqual(before, read_only_hidden_system)
        log = self.fresh_log("what-stays-hard-link")
        program = quiet[:quiet.index('"', 1) + 1]
        code, _ = self.w.run('%s /S /L"%s" /U' % (program, log), CP1252)
        after = int(self.w.wine([r"C:\tests\wintool.exe", "attributes", utf16_hex(target)]))
        text = self.log_text(log)
        print("read-only hard link:", code, hex(before), hex(after))
        # Under Wine deletion takes the old way, which would have to clear the bit.
        self.assertEqual(after, before, text)
        self.assertIn("kept %s\\shared.dat: read-only with 2 names" % win_dir, text)
        self.assertEqual(code, EXIT_FAILED)
        self.assertTrue(self.entry_stays())
        with open(theirs) as f:
            self.assertEqual(f.read(), "another product's data")


if __name__ == "__main__":
    unittest.main()
