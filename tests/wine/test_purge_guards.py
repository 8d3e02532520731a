"""The purge deletes exactly what it checked: one directory held open while it is emptied,
each entry by the name it was listed under, nothing behind a link or a dropped blank, no root
however spelled, no folder that holds more than an installation, and a refused target is left
untouched."""

import os
import shutil
import unittest

from harness import (CP1252, EXIT_FAILED, IDOK, IDYES, NOTICE, QUESTION, TESTS_KEY, WineTestCase,
                     drive, make_file, poll, question, to_unix)

RUNNER = r"C:\runner\axsetup.exe"
PROGRAMS = r"C:\pg shell\Programs"
DESKTOP = r"C:\pg shell\Desktop"


def system_folder(path):
    """The notice that refuses a folder that holds more than an installation."""
    return "不能删除 [%s] 目录内容，它是系统或用户文件夹。" % path



def make_link(win_path, win_target):
    """A Unix symbolic link, which Wine shows as a directory link."""
    path = to_unix(win_path)
    if os.path.lexists(path):
        os.remove(path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    os.symlink(to_unix(win_target), path)
    return path


def files_below(win_dir):
    unix = to_unix(win_dir)
    return sorted(os.listdir(unix)) if os.path.isdir(unix) else None


class PurgeGuards(WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.w.install(r"C:\runner")

    def setUp(self):
        self.w.set_shell_folders(Programs=PROGRAMS, Desktop=DESKTOP)
        os.makedirs(to_unix(PROGRAMS), exist_ok=True)
        os.makedirs(to_unix(DESKTOP), exist_ok=True)

    def uninstall(self, target, code=0, notice=None):
        """/U<target> from the runner, answered Yes, and the notice that follows answered OK;
        returns the Run once it has ended."""
        run = self.w.start('"%s" /U"%s"' % (RUNNER, target), CP1252)
        exit_ms = 0 if notice else 60000
        self.assertEqual(self.w.click(QUESTION, IDYES, CP1252, exit_ms=exit_ms), question(target))
        if notice:
            self.assertEqual(self.w.click(NOTICE, IDOK, CP1252, exit_ms=60000), notice)
        self.assertEqual(run.wait(), code, target)
        self.assertEqual(run.boxes(), [question(target)] + ([notice] if notice else []), target)
        return run

    def test_a_trailing_blank_never_leads_through_a_link_of_that_name(self):
        make_file(r"C:\pg other\keep.txt")
        make_link(r"C:\pg blank ", r"C:\pg other")
        # Windows drops the blank: the target is C:\pg blank, which is not there, and the exit
        # code says that nothing was removed.
        self.uninstall(r"C:\pg blank ", code=EXIT_FAILED)
        self.assertEqual(files_below(r"C:\pg other"), ["keep.txt"])

        # The same for a quoted menu value with a trailing blank.
        make_file(r"C:\pg other menu\keep.lnk")
        make_link(PROGRAMS + "\\pg Tools ", r"C:\pg other menu")
        self.w.install(r"C:\pg blank app", '[UnInstall]\nProgramMenuDir="pg Tools "\n',
                       files=["a.txt"])
        self.uninstall(r"C:\pg blank app")
        self.assertIsNone(files_below(r"C:\pg blank app"))
        self.assertEqual(files_below(r"C:\pg other menu"), ["keep.lnk"])

    def test_a_link_earlier_in_the_menu_path_is_not_followed_out(self):
        make_file(r"C:\pg contoso\Tools\keep.lnk")
        make_link(PROGRAMS + r"\Contoso", r"C:\pg contoso")
        self.w.install(r"C:\pg linked menu", "[UnInstall]\nProgramMenuDir=Contoso\\Tools\n",
                       files=["a.txt"])
        self.uninstall(r"C:\pg linked menu")
        self.assertIsNone(files_below(r"C:\pg linked menu"))
        self.assertEqual(files_below(r"C:\pg contoso\Tools"), ["keep.lnk"])

    def test_names_ending_in_a_dot_or_a_blank_are_deleted_as_listed(self):
        self.w.install(r"C:\pg names", files=["readme", "readme.", "notes", "notes "])
        self.uninstall(r"C:\pg names")
        self.assertIsNone(files_below(r"C:\pg names"))

    def test_root_spellings_the_system_cannot_resolve_are_refused(self):
        make_file(r"C:\pg sentinel.txt")
        for target in ("\\\\?\\GLOBALROOT\\GLOBAL??\\C:\\", "\\\\?\\GLOBALROOT\\DosDevices\\C:\\",
                       "\\\\?\\GLOBALROOT\\Device\\Harddisk0\\Partition1\\"):
            self.uninstall(target, EXIT_FAILED, drive(target))
        self.assertTrue(os.path.exists(to_unix(r"C:\pg sentinel.txt")))

    def test_an_installation_in_a_drive_root_is_left_whole(self):
        self.w.reg_delete_key(TESTS_KEY)
        root_files = ["axsetup.exe", "axsetup.ini", "pgroot.ocx"]
        try:
            shutil.copy(os.environ["AXSETUP_EXE"], to_unix(r"C:\axsetup.exe"))
            shutil.copy(os.environ["TESTCTL_OCX"], to_unix(r"C:\pgroot.ocx"))
            with open(to_unix(r"C:\axsetup.ini"), "wb") as f:
                f.write(b"[RegActiveX]\r\nAX1=pgroot.ocx\r\n"
                        b"[UnInstall]\r\nProgramMenuDir=PG Root Tools\r\nDeskTop=PG Root\r\n")
            make_file(PROGRAMS + r"\PG Root Tools\PG Root.lnk")
            make_file(DESKTOP + r"\PG Root.lnk")
            code, _ = self.w.run(r'"C:\axsetup.exe" /R', CP1252)
            self.assertEqual(code, 0)
            poll("registration", lambda: len(self.w.registered()) == 1)
            registered = self.w.registered()

            # The program in C:\ relocates with the target C:, which is refused before any step.
            first = self.w.start(r'"C:\axsetup.exe" /U', CP1252)
            self.assertEqual(self.w.click(QUESTION, IDYES, CP1252), question("C:"))
            self.assertEqual(self.w.click(NOTICE, IDOK, CP1252, exit_ms=60000), drive("C:"))
            self.assertEqual(first.wait(), EXIT_FAILED)  # the copy's, waited for
            self.w.wait_idle()
            self.assertEqual(first.boxes(), [question("C:"), drive("C:")])
            self.assertEqual([c for c in first.children() if "regsvr32" in c.lower()], [])
            self.assertEqual(self.w.registered(), registered)
            self.assertEqual(files_below(PROGRAMS + r"\PG Root Tools"), ["PG Root.lnk"])
            self.assertTrue(os.path.exists(to_unix(DESKTOP + r"\PG Root.lnk")))
            for name in root_files:
                self.assertTrue(os.path.exists(to_unix("C:\\" + name)), name)
        finally:
            for name in root_files:
                if os.path.exists(to_unix("C:\\" + name)):
                    os.remove(to_unix("C:\\" + name))
            self.w.reg_delete_key(TESTS_KEY)

    def test_a_long_menu_value_is_read_whole_never_cut(self):
        make_file(PROGRAMS + r"\PG Vendor\own.lnk")
        make_file(PROGRAMS + r"\PG Vendor\Tools\App.lnk")
        value = "PG Vendor" + "\\" * 3000 + "Tools"
        self.w.install(r"C:\pg long", "[UnInstall]\nProgramMenuDir=%s\n" % value, files=["a.txt"])
        self.uninstall(r"C:\pg long")
        self.assertIsNone(files_below(r"C:\pg long"))
        self.assertEqual(files_below(PROGRAMS + r"\PG Vendor"), ["own.lnk"])

    def test_folders_that_hold_more_than_an_installation_are_refused(self):
        profile = self.w.wine(["cmd", "/c", "echo", "%USERPROFILE%"]).strip().splitlines()[-1]
        profile = profile.strip()
        # The Windows directory comes last: a fault there wrecks the prefix.
        folders = [DESKTOP, PROGRAMS, profile, r"C:\Program Files", r"C:\Program Files (x86)",
                   r"C:\windows"]
        sentinels = {}
        for folder in folders[:-1]:
            sentinels[folder] = make_file(folder + r"\pg sentinel.txt")
        sentinels[r"C:\windows"] = to_unix(r"C:\windows\win.ini")
        for folder in folders:
            before = files_below(folder)
            self.uninstall(folder, EXIT_FAILED, system_folder(folder))
            self.assertEqual(files_below(folder), before, folder)
            self.assertTrue(os.path.exists(sentinels[folder]), folder)


if __name__ == "__main__":
    unittest.main()
