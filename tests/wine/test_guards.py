"""What the uninstall must not reach: links, roots however spelled, a second directory behind
a relative name, settings values that name the folder they belong in."""

import os
import unittest

from harness import (CP1252, EXIT_FAILED, IDOK, IDYES, NOTICE, QUESTION, WineTestCase, drive,
                     make_file, question, to_unix)

RUNNER = r"C:\runner\axsetup.exe"



class Guards(WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.w.install(r"C:\runner")

    def uninstall(self, target, cwd="C:\\", code=0):
        """/U<target> from the runner, answered Yes; returns the Run once it has ended."""
        run = self.w.start('"%s" /U"%s"' % (RUNNER, target), CP1252, cwd=cwd)
        self.assertEqual(self.w.click(QUESTION, IDYES, CP1252, exit_ms=60000), question(target))
        self.assertEqual(run.wait(), code)
        return run

    def test_a_target_that_is_a_link_is_not_entered(self):
        make_file(r"C:\guard sentinel.txt")
        make_file(r"C:\guard elsewhere\keep.txt")
        for link, target in ((r"C:\guard to root", "C:\\"),
                             (r"C:\guard to dir", r"C:\guard elsewhere")):
            unix = to_unix(link)
            if os.path.lexists(unix):
                os.remove(unix)
            os.symlink(to_unix(target), unix)
            # Wine cannot remove a link itself, so it stays, and the exit code says so.
            run = self.uninstall(link, code=EXIT_FAILED)
            self.assertEqual(run.boxes(), [question(link)], link)
            self.assertTrue(os.path.exists(to_unix(r"C:\guard sentinel.txt")), link)
            self.assertTrue(os.path.exists(to_unix(r"C:\guard elsewhere\keep.txt")), link)
            self.assertTrue(os.path.exists(to_unix(RUNNER)), link)
            if os.path.lexists(unix):
                os.remove(unix)

    def test_device_spellings_of_a_root_are_refused(self):
        make_file(r"C:\guard sentinel.txt")
        for target in ("\\\\?\\Global\\C:\\", "\\\\?\\GLOBALROOT\\??\\C:\\",
                       r"\\.\Unc\srv\share", "\\\\?\\C:\\", r"\\.\C:\runner\.."):
            run = self.w.start('"%s" /U"%s"' % (RUNNER, target), CP1252)
            self.w.click(QUESTION, IDYES, CP1252)
            self.assertEqual(self.w.click(NOTICE, IDOK, CP1252, exit_ms=60000), drive(target))
            self.assertEqual(run.wait(), EXIT_FAILED)
            self.assertEqual(run.boxes(), [question(target), drive(target)], target)
        self.assertTrue(os.path.exists(to_unix(r"C:\guard sentinel.txt")))

    def test_a_relative_target_is_the_one_under_the_current_directory(self):
        programs = r"C:\guard shell\Programs"
        self.w.set_shell_folders(Programs=programs, Desktop=r"C:\guard shell\Desktop")
        make_file(programs + r"\Rel Tools\Rel.lnk")
        make_file(r"C:\guard cwd\rel\axsetup.ini", "[UnInstall]\r\nProgramMenuDir=Rel Tools\r\n")
        make_file(r"C:\guard cwd\rel\a.txt")
        make_file(r"C:\runner\rel\beside.txt")  # the same name beside the program
        self.uninstall("rel", cwd=r"C:\guard cwd")
        self.assertFalse(os.path.exists(to_unix(r"C:\guard cwd\rel")))
        self.assertFalse(os.path.exists(to_unix(programs + r"\Rel Tools")))
        self.assertTrue(os.path.exists(to_unix(r"C:\runner\rel\beside.txt")))

    def test_a_blank_menu_folder_value_leaves_the_programs_folder(self):
        programs = r"C:\guard blank\Programs"
        os.makedirs(to_unix(programs), exist_ok=True)
        self.w.set_shell_folders(Programs=programs, Desktop=r"C:\guard blank\Desktop")
        make_file(r"C:\guard blank app\axsetup.ini", '[UnInstall]\r\nProgramMenuDir=" "\r\n')
        self.uninstall(r"C:\guard blank app")
        self.assertFalse(os.path.exists(to_unix(r"C:\guard blank app")))
        self.assertTrue(os.path.isdir(to_unix(programs)))


if __name__ == "__main__":
    unittest.main()
