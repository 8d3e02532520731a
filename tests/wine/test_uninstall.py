"""The uninstall under Wine: relocation, the question, unregistration, shortcuts and purge."""

import os
import re
import unittest

from harness import (CP1252, CP936, EXIT_DECLINED, EXIT_FAILED, EXIT_RESTART, IDNO, IDOK, IDYES,
                     NOTICE, QUESTION, TESTS_KEY, WineTestCase, drive, in_use, poll, question,
                     queued, to_unix)

PROGRAMS = r"C:\e2e shell\Programs"
DESKTOP = r"C:\e2e shell\Desktop"
SETTINGS = ("[RegActiveX]\nAX1=a.ocx\n\n"
            "[UnInstall]\nProgramMenuDir=Demo Tools\nDeskTop=Demo\n")
RUNNER = r"C:\runner\axsetup.exe"  # the program run from outside the directory it removes


def named(notice):
    """The path a notice names between its brackets."""
    m = re.search(r"\[(.*)\]", notice)
    return m.group(1) if m else None


class Uninstall(WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.temp = cls.w.system_temp_dir()  # where an elevated relocation puts its copy

    def setUp(self):
        self.w.reg_delete_key(TESTS_KEY)
        self.w.install(r"C:\runner")

    def full_install(self, win_dir):
        """An installation with a registered control, a menu folder and a desktop shortcut."""
        self.w.set_shell_folders(Programs=PROGRAMS, Desktop=DESKTOP)
        unix = self.w.install(win_dir, SETTINGS, controls=["a.ocx"],
                              files=["readme.txt", "data.bin"])
        os.chmod(os.path.join(unix, "data.bin"), 0o444)  # read-only under Wine
        for name in (PROGRAMS + r"\Demo Tools\Demo.lnk", PROGRAMS + r"\Other.lnk",
                     DESKTOP + r"\Demo.lnk", DESKTOP + r"\Demo.pif"):
            path = to_unix(name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()
        code, _ = self.w.run('"%s\\axsetup.exe" /R' % win_dir)
        self.assertEqual(code, 0)
        control = win_dir + r"\a.ocx"
        poll("registration", lambda: self.w.registered() == [control])
        return unix

    def relocation_dirs(self):
        temp = to_unix(self.temp)
        return sorted(d for d in os.listdir(temp)
                      if d.startswith("axsetup-") and os.path.isdir(os.path.join(temp, d)))

    def test_bare_uninstall_relocates_asks_and_removes_everything(self):
        win_dir = r"C:\e2e app"
        unix = self.full_install(win_dir)
        dirs_before = self.relocation_dirs()
        first = self.w.start('"%s\\axsetup.exe" /U' % win_dir, trace="+relay")
        # Read while the copy asks: how it was started.
        copy_start = self.w.startup("box", QUESTION)
        # Not waiting for the copy here: the process the test started must wait for it, so
        # that at its end everything is already gone.
        shown = self.w.click(QUESTION, IDYES)
        self.assertEqual(first.wait(), 0)
        self.assertFalse(os.path.exists(unix))
        self.assertFalse(os.path.exists(to_unix(PROGRAMS + r"\Demo Tools")))
        self.assertFalse(os.path.exists(to_unix(DESKTOP + r"\Demo.lnk")))
        self.assertEqual(shown, question(win_dir))

        # One new copy, in a directory of its own, started with the quoted directory.
        new = [d for d in self.relocation_dirs() if d not in dirs_before]
        self.assertEqual(len(new), 1)
        copy = self.temp + "\\" + new[0] + "\\axsetup.exe"
        # The waiting program's file went aside into the copy's directory before the purge; once
        # the copy ended, the copy went, and that file waits for the restart under a fresh name.
        left = os.listdir(os.path.join(to_unix(self.temp), new[0]))
        self.assertEqual(len(left), 1, left)
        self.assertRegex(left[0], r"^[0-9A-Fa-f]{32}$")
        # Then the copy unregistered the installation's control, resolved in its directory.
        self.assertEqual(first.children(), [
            '"%s" /U"%s"' % (copy, win_dir),
            '"C:\\windows\\system32\\RegSvr32.exe" /u /s "%s\\a.ocx"' % win_dir])
        self.assertEqual(first.boxes(), [question(win_dir)])
        # The copy was started not to take the focus (SW_SHOWNA); the question has Yes and No
        # and the warning icon (MB_YESNO | MB_ICONWARNING).
        self.assertEqual(copy_start, (first.children()[0], 8))
        self.assertEqual(first.box_calls(), [(question(win_dir), QUESTION, 0x34)])

        self.assertEqual(self.w.registered(), [])
        self.assertFalse(os.path.exists(unix))
        self.assertFalse(os.path.exists(to_unix(PROGRAMS + r"\Demo Tools")))
        self.assertTrue(os.path.exists(to_unix(PROGRAMS + r"\Other.lnk")))
        self.assertFalse(os.path.exists(to_unix(DESKTOP + r"\Demo.lnk")))
        self.assertTrue(os.path.exists(to_unix(DESKTOP + r"\Demo.pif")))

    def test_answering_no_changes_nothing(self):
        win_dir = r"C:\e2e keep"
        unix = self.full_install(win_dir)
        before = sorted(os.listdir(unix))
        first = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        self.w.click(QUESTION, IDNO)
        self.assertEqual(first.wait(), EXIT_DECLINED)
        # The copy's own start, and no registration program.
        self.assertEqual([c.split('" ', 1)[1] for c in first.children()], ['/U"%s"' % win_dir])
        self.assertEqual(sorted(os.listdir(unix)), before)
        self.assertEqual(self.w.registered(), [win_dir + r"\a.ocx"])
        self.assertTrue(os.path.exists(to_unix(PROGRAMS + r"\Demo Tools\Demo.lnk")))
        self.assertTrue(os.path.exists(to_unix(DESKTOP + r"\Demo.lnk")))

    def test_a_directory_with_two_blanks_is_the_one_removed(self):
        target = self.w.install(r"C:\two  blanks", "[RegActiveX]\n", files=["a.txt"])
        decoy = self.w.install(r"C:\two blanks", "[RegActiveX]\n", files=["a.txt"])
        first = self.w.start(r'"C:\two  blanks\axsetup.exe" /U')
        self.assertEqual(self.w.click(QUESTION, IDYES, exit_ms=60000), question(r"C:\two  blanks"))
        self.assertEqual(first.wait(), 0)
        self.assertFalse(os.path.exists(target))
        self.assertEqual(sorted(os.listdir(decoy)), ["a.txt", "axsetup.exe", "axsetup.ini"])
        # Typed without quotes, the runs of blanks come back as one: the other directory.
        unquoted = self.w.start(r'"%s" /UC:\two  blanks' % RUNNER)
        self.assertEqual(self.w.click(QUESTION, IDNO, exit_ms=60000), question(r"C:\two blanks"))
        self.assertEqual(unquoted.wait(), EXIT_DECLINED)

    def test_a_file_held_open_gives_one_notice_and_the_rest_go(self):
        unix = self.w.install(r"C:\held", files=["a.txt", "held.dat", "z.txt"])
        holder = self.w.hold(r"C:\held\held.dat")
        try:
            run = self.w.start(r'"%s" /UC:\held' % RUNNER)
            self.w.click(QUESTION, IDYES)
            # Every process in a prefix may queue it for the restart.
            self.assertEqual(self.w.click(NOTICE, IDOK, exit_ms=60000), queued(r"C:\held\held.dat"))
            self.assertEqual(run.wait(), EXIT_RESTART)
        finally:
            holder.release()
        self.assertEqual(run.boxes(), [question(r"C:\held"), queued(r"C:\held\held.dat")])
        self.assertEqual(os.listdir(unix), ["held.dat"])

        own = r"C:\held\axsetup.exe"
        rows = [
            # Several files held open: one notice each, in the order the system lists them.
            (RUNNER, r"C:\held", ["y.dat", "b.dat", "held.dat"]),
            # Windows resolves the target for the purge: the notices name it with backslashes.
            (RUNNER, "C:/held", ["held.dat"]),
            # The installed program uninstalling its own directory: the whole sequence runs,
            # and its own file, which cannot be deleted, waits for the restart elsewhere.
            (own, r"C:\held", []),
        ]
        for program, target, held in rows:
            if program == own:
                unix = self.full_install(r"C:\held")
            else:
                unix = self.w.install(r"C:\held", files=["a.txt", "b.dat", "held.dat", "y.dat"])
            stays = set(held) | ({"axsetup.exe"} if program == own else set())
            expected = [r"C:\held" + "\\" + n for n in self.w.listing(r"C:\held") if n in stays]
            holders = [self.w.hold(r"C:\held" + "\\" + name) for name in held]
            try:
                run = self.w.start('"%s" /U%s' % (program, target), trace="+relay")
                self.w.click(QUESTION, IDYES)
                shown = [self.w.click(NOTICE, IDOK, exit_ms=60000 if i == len(stays) - 1 else 0)
                         for i in range(len(stays))]
                self.assertEqual(run.wait(), EXIT_RESTART, target)
            finally:
                for holder in holders:
                    holder.release()
            self.assertEqual([named(text) for text in shown], expected, (program, target))
            self.assertEqual(run.boxes(), [question(target)] + shown, (program, target))
            # Notices have OK alone and no icon (MB_OK); the progress window, up from the first
            # notice on, owns them.
            self.assertEqual([style for _, _, style in run.box_calls(owned=(NOTICE,))],
                             [0x34] + [0] * len(stays), (program, target))
            if program == own:
                # Moved into a protected directory of the run: the directory is gone at once.
                self.assertFalse(os.path.lexists(unix))
            else:
                self.assertEqual(sorted(os.listdir(unix)), sorted(stays), (program, target))
            if program == own:
                self.assertEqual(self.w.registered(), [])
                self.assertFalse(os.path.exists(to_unix(PROGRAMS + r"\Demo Tools")))
                self.assertFalse(os.path.exists(to_unix(DESKTOP + r"\Demo.lnk")))

    def test_a_drive_root_is_refused(self):
        sentinel = to_unix(r"C:\sentinel.txt")
        open(sentinel, "w").close()
        # 中: is three bytes in code page 936, like C:\ in any.
        for target in (r"C:\\", "C:", r"C:\runner\..", "中:"):
            run = self.w.start('"%s" /U%s' % (RUNNER, target))
            self.w.click(QUESTION, IDYES)
            self.assertEqual(self.w.click(NOTICE, IDOK, exit_ms=60000), drive(target))
            self.assertEqual(run.wait(), EXIT_FAILED)
        self.assertTrue(os.path.exists(sentinel))
        self.assertTrue(os.path.exists(to_unix(RUNNER)))

    def test_texts_under_both_code_pages(self):
        for lang, win_dir in ((CP936, "C:\\卸载 测试"), (CP1252, "C:\\café")):
            unix = self.w.install(win_dir, files=["x.txt"])
            holder = self.w.hold(win_dir + r"\x.txt")
            try:
                run = self.w.start('"%s" /U"%s"' % (RUNNER, win_dir), lang)
                shown = self.w.click(QUESTION, IDYES, lang)
                self.w.click(NOTICE, IDOK, lang, exit_ms=60000)
                self.assertEqual(run.wait(), EXIT_RESTART)
            finally:
                holder.release()
            self.assertEqual(shown, question(win_dir), lang)
            self.assertEqual(run.boxes(), [question(win_dir), queued(win_dir + r"\x.txt")], lang)
            self.assertEqual(os.listdir(unix), ["x.txt"], lang)


if __name__ == "__main__":
    unittest.main()
