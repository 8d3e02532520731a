"""An uninstall that Windows counts as finished, under Wine: what is in use goes at the restart,
and the installation's entries in Programs and Features go with it."""

import os
import re
import select
import shutil
import subprocess
import unittest

from harness import (CP1252, DRIVE_C, EXE, EXIT_DECLINED, EXIT_FAILED, EXIT_RESTART, IDNO, IDOK,
                     IDYES, NOTICE, QUESTION, WINTOOL, Holder, WineTestCase, in_use, question,
                     queued, to_unix, utf16_hex)

RUNNER = r"C:\runner\axsetup.exe"  # the program run from outside the directory it removes
UNINSTALL_LIST = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
MACHINE_LIST = "HKLM\\" + UNINSTALL_LIST
USER_LIST = "HKCU\\" + UNINSTALL_LIST
PROGRAMS = r"C:\restart shell\Programs"
DESKTOP = r"C:\restart shell\Desktop"


def moved_aside(path):
    """Whether a queued path names a file moved aside: 32 hexadecimal digits nobody could
    guess beforehand. The waiting program's own file, which a bare /U gives such a name once its
    copy has ended, is not one the purge moved."""
    if re.fullmatch(r"[0-9A-F]{32}", path.rsplit("\\", 1)[-1]) is None:
        return False
    unix = to_unix(path[4:] if path.startswith("\\??\\") else path)
    if not os.path.isfile(unix):
        return True
    with open(unix, "rb") as f, open(EXE, "rb") as g:
        return f.read() != g.read()


class Restart(WineTestCase):
    maxDiff = None

    def setUp(self):
        self.w.install(r"C:\runner")

    def test_a_held_file_waits_for_the_restart_which_leaves_no_trace(self):
        # Three files, and enough for the purge to share the deletions between two threads: the
        # held one among them is judged in its place, and the log follows the listing.
        many = ["a%03d.txt" % i for i in range(60)] + ["held.dat"] + \
            ["z%03d.txt" % i for i in range(140)]
        for files in (["a.txt", "held.dat", "z.txt"], many):
            with self.subTest(files=len(files)):
                self.held_file_waits_for_the_restart(files)

    def held_file_waits_for_the_restart(self, files):
        win_dir = r"C:\restart app"
        held = win_dir + r"\held.dat"
        log = r"C:\runner\held.log"
        unix = self.w.install(win_dir, files=files)
        listed = [n for n in self.w.listing(win_dir) if n in files]
        holder = self.w.hold(held)
        try:
            run = self.w.start('"%s" /L"%s" /U"%s"' % (RUNNER, log, win_dir))
            self.w.click(QUESTION, IDYES)
            self.assertEqual(self.w.click(NOTICE, IDOK, exit_ms=60000), queued(held))
            self.assertEqual(run.wait(), EXIT_RESTART)
        finally:
            holder.release()
        self.assertEqual(run.boxes(), [question(win_dir), queued(held)])
        self.assertEqual(os.listdir(unix), ["held.dat"])  # until the restart
        with open(to_unix(log), encoding="utf-8") as f:
            lines = f.read().splitlines()
        os.remove(to_unix(log))
        named = []
        for line in lines:
            name = re.search(re.escape(win_dir) + r"\\([^\\:]+)(:|$)", line)
            if name and name.group(1) in files and name.group(1) not in named:
                named.append(name.group(1))
        self.assertEqual(named, listed)
        for name in files:
            self.assertEqual(any(line.endswith("deleted %s\\%s" % (win_dir, name))
                                 for line in lines), name != "held.dat", name)

        # The queue is the prefix's: only this run's two entries, in order, are this test's.
        entries = [("\\??\\" + held, ""), ("\\??\\" + win_dir, "")]
        pending = self.w.pending_removals()
        self.assertIn(entries[0], pending)
        at = pending.index(entries[0])
        self.assertEqual(pending[at:at + 2], entries)

        self.w.restart()
        self.assertFalse(os.path.lexists(unix))
        self.assertNotIn(entries[0], self.w.pending_removals())

    def run_from(self, win_dir, name):
        """Starts a program from win_dir\\name (the tests' wintool holding a file of its own
        outside) and returns its Holder once it runs."""
        shutil.copy(WINTOOL, os.path.join(to_unix(win_dir), name))
        anchor = r"C:\tests\anchor-%s.txt" % name
        with open(to_unix(anchor), "w") as f:
            f.write("anchor")
        proc = subprocess.Popen(
            ["wine", win_dir + "\\" + name, "hold", utf16_hex(anchor), "120000"],
            env=self.w.env(CP1252), cwd=DRIVE_C, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL)
        holder = Holder(proc)
        ready, _, _ = select.select([proc.stdout], [], [], 60)
        if not ready or proc.stdout.readline().strip() != b"held":
            holder.release()
            raise AssertionError("%s\\%s did not start within 60 s" % (win_dir, name))
        return holder

    def check_a_running_program_waits_where_no_link_leads(self, bare):
        """A user who may rename the installation directory (one made in C:\\ may be) and puts
        a link in its place must not choose what the restart, running as SYSTEM, deletes.
        bare: the installed program's own bare /U, whose copy moves the file into its own
        directory; else /U<dir> from elsewhere, which makes a protected directory for it."""
        win_dir, victim = r"C:\RQ", r"C:\RQ victim"
        unix, victim_unix = to_unix(win_dir), to_unix(victim)
        self.w.install(win_dir, "[UnInstall]\n" if bare else None, files=["a.txt"])
        self.addCleanup(lambda: os.path.islink(unix) and os.remove(unix))
        self.addCleanup(shutil.rmtree, victim_unix, True)
        holder = self.run_from(win_dir, "tool.exe")
        try:
            line = '"%s\\axsetup.exe" /U' % win_dir if bare else '"%s" /U"%s"' % (RUNNER, win_dir)
            run = self.w.start(line)
            self.w.click(QUESTION, IDYES)
            tool = win_dir + r"\tool.exe"
            self.assertEqual(self.w.click(NOTICE, IDOK, exit_ms=60000), queued(tool))
            self.assertEqual(run.wait(), EXIT_RESTART)
            self.assertEqual(run.boxes(), [question(win_dir), queued(tool)])
            # Gone at once, while the program still runs from where its file went.
            self.assertFalse(os.path.lexists(unix))
            pending = [source for source, _ in self.w.pending_removals()]
            inside = [p for p in pending if p.lower() == "\\??\\c:\\rq" or
                      p.lower().startswith("\\??\\c:\\rq\\")]
            self.assertEqual(inside, [])
            temp = self.w.system_temp_dir()
            aside = [p[4:] for p in pending if p.lower().startswith(
                ("\\??\\" + temp + "\\axsetup-").lower()) and moved_aside(p)]
            self.assertEqual(len(aside), 1, pending)
            moved = aside[0]
            with open(to_unix(moved), "rb") as f, open(WINTOOL, "rb") as g:
                self.assertEqual(f.read(), g.read())
            # Its protected directory goes after it: the copy's own, when there is one.
            directory = moved.rsplit("\\", 1)[0]
            at = pending.index("\\??\\" + moved)
            self.assertEqual(pending[at + 1], "\\??\\" + directory)
            if bare:
                # The copy's directory, queued alone from the start, before what its purge queues.
                own = ("\\??\\" + directory).lower()
                self.assertIn(own, [p.lower() for p in pending[:at]])
        finally:
            holder.release()
        # The link, put where the installation was before the restart.
        os.makedirs(victim_unix)
        with open(os.path.join(victim_unix, "tool.exe"), "w") as f:
            f.write("another program's file")
        os.symlink(victim_unix, unix)
        self.w.restart()
        with open(os.path.join(victim_unix, "tool.exe")) as f:
            self.assertEqual(f.read(), "another program's file")
        self.assertFalse(os.path.lexists(to_unix(directory)))

    def test_a_running_program_waits_where_no_link_can_lead_the_restart(self):
        self.check_a_running_program_waits_where_no_link_leads(bare=False)

    def test_through_the_copy_a_running_program_waits_in_its_directory(self):
        self.check_a_running_program_waits_where_no_link_leads(bare=True)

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

        # A sub-directory that the settings file does not name is never purged, so the
        # directory stays past any restart, and the run ends with the notice that says so.
        self.w.install(win_dir, files=[r"data\keep.txt"])
        run = self.w.start('"%s" /U"%s"' % (RUNNER, win_dir))
        self.w.click(QUESTION, IDYES)
        self.assertEqual(self.w.click(NOTICE, IDOK, exit_ms=60000),
                         "未能删除 [%s] 中的 [data]，该目录已保留。删除它们后，可在“程序和功能”中再次运行卸载。"
                         % win_dir)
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
        self.w.keep_server(idle=False)
        run = self.w.start('"%s\\axsetup.exe" /U' % win_dir, cwd=win_dir)
        self.w.click(QUESTION, IDYES)
        self.assertEqual(run.wait(), EXIT_RESTART)
        self.assertEqual(run.boxes(), [question(win_dir)])
        self.assertEqual(os.listdir(unix), [])
        self.assertIn(("\\??\\" + win_dir, ""), self.w.pending_removals())

    def test_two_running_programs_both_go_aside_and_both_places_at_once(self):
        """One runs from the menu folder, one from the installation: the bare /U's copy moves
        both into its own directory, each under a name of its own."""
        win_dir, menu = r"C:\RT two", PROGRAMS + r"\RT Tools"
        self.w.set_shell_folders(Programs=PROGRAMS, Desktop=DESKTOP)
        for folder in (PROGRAMS, DESKTOP, menu):
            os.makedirs(to_unix(folder), exist_ok=True)
        unix = self.w.install(win_dir, "[UnInstall]\nProgramMenuDir=RT Tools\n", files=["a.txt"])
        holders = [self.run_from(menu, "menu.exe"), self.run_from(win_dir, "tool.exe")]
        try:
            run = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
            self.w.click(QUESTION, IDYES)
            notices = [self.w.click(NOTICE, IDOK), self.w.click(NOTICE, IDOK, exit_ms=60000)]
            self.assertEqual(run.wait(), EXIT_RESTART)
            self.assertEqual(notices, [queued(menu + r"\menu.exe"), queued(win_dir + r"\tool.exe")])
            # Both places gone at once, while both programs still run from where they went.
            self.assertFalse(os.path.lexists(unix))
            self.assertFalse(os.path.lexists(to_unix(menu)))
            pending = [source for source, _ in self.w.pending_removals()]
            for place in (win_dir, menu):
                inside = [p for p in pending if p.lower() == "\\??\\" + place.lower() or
                          p.lower().startswith("\\??\\" + place.lower() + "\\")]
                self.assertEqual(inside, [], place)
            temp = self.w.system_temp_dir()
            aside = [p[4:] for p in pending if p.lower().startswith(
                ("\\??\\" + temp + "\\axsetup-").lower()) and moved_aside(p)]
            self.assertEqual(len(aside), 2, pending)
            self.assertEqual(len({p.rsplit("\\", 1)[0].lower() for p in aside}), 1, aside)
            for moved in aside:
                with open(to_unix(moved), "rb") as f, open(WINTOOL, "rb") as g:
                    self.assertEqual(f.read(), g.read())
        finally:
            for holder in holders:
                holder.release()
        self.w.restart()
        for moved in aside:
            self.assertFalse(os.path.lexists(to_unix(moved)))

    def test_a_held_file_in_program_files_waits_for_the_restart_on_a_standard_c(self):
        """C:\\ lets others in (as Windows' lets every user add folders there; Wine's o+w
        also lets them delete its entries): Program Files stands, and nothing in it lets
        others in, so a held file there waits for the restart where it is. In C:\\App, which
        others may rename, it stays."""
        mode = os.stat(DRIVE_C).st_mode & 0o7777
        os.chmod(DRIVE_C, mode | 0o002)
        self.addCleanup(os.chmod, DRIVE_C, mode)
        for win_dir, code in ((r"C:\Program Files\RS app", EXIT_RESTART),
                              (r"C:\RS app", EXIT_FAILED)):
            held = win_dir + r"\held.dat"
            unix = self.w.install(win_dir, files=["a.txt", "held.dat"])
            self.addCleanup(shutil.rmtree, unix, True)
            holder = self.w.hold(held)
            try:
                run = self.w.start('"%s" /U"%s"' % (RUNNER, win_dir))
                self.w.click(QUESTION, IDYES)
                notice = self.w.click(NOTICE, IDOK, exit_ms=60000)
                self.assertEqual(run.wait(), code, win_dir)
            finally:
                holder.release()
            pending = self.w.pending_removals()
            if code == EXIT_RESTART:
                self.assertEqual(notice, queued(held))
                at = pending.index(("\\??\\" + held, ""))
                self.assertEqual(pending[at:at + 2], [("\\??\\" + held, ""), ("\\??\\" + win_dir, "")])
            else:
                self.assertEqual(notice, in_use(held))
                self.assertNotIn(("\\??\\" + held, ""), pending)
            # Where the held file stays, the program stays with it: the way back.
            self.assertEqual(sorted(os.listdir(unix)),
                             ["held.dat"] if code == EXIT_RESTART else ["axsetup.exe", "held.dat"],
                             win_dir)
        self.w.restart()
        self.assertFalse(os.path.lexists(to_unix(r"C:\Program Files\RS app")))
        self.assertTrue(os.path.exists(to_unix(r"C:\RS app\held.dat")))


if __name__ == "__main__":
    unittest.main()
