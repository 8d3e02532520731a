"""Where the menu folder and the desktop shortcut are removed from, under Wine: the shell's own
values (expandable, or no full path at all), links on the way to a shortcut, and a per-machine
installation made by a real NSIS installer, with its items in the all-users folders."""

import os
import shutil
import unittest

from harness import CP1252, ROOT, SHELL_FOLDERS, WineTestCase, build_installer, make_file, to_unix

RUNNER = r"C:\shell runner\axsetup.exe"  # run from outside the directory it removes
USER_KEYS = (SHELL_FOLDERS + r"\Shell Folders", SHELL_FOLDERS + r"\User Shell Folders")
MACHINE_SHELL_FOLDERS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\AxSetupMachineProduct"
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                       "per_machine")
PRODUCT = "AxSetup Machine Product"



def exists(win_path):
    return os.path.lexists(to_unix(win_path))


class ShellFolders(WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.w.install(RUNNER.rsplit("\\", 1)[0])
        cls.profile = cls.w.wine(["cmd", "/c", "echo", "%USERPROFILE%"]).strip().splitlines()[-1]
        # The user's folders as the prefix has them, put back after every test: the other
        # suites share the prefix.
        cls.saved = {(key, name): cls.query(key, name)
                     for key in USER_KEYS for name in ("Programs", "Desktop")}

    def tearDown(self):
        super().tearDown()
        for (key, name), (kind, data) in self.saved.items():
            if kind:
                self.w.reg_set(key, name, data, kind)

    @classmethod
    def query(cls, key, name, view=None):
        return cls.w.reg_value(key, name, view)

    def set_user_folders(self, kind="REG_SZ", **folders):
        # Wine's explorer rewrites Shell Folders from User Shell Folders: both are set.
        for name, value in folders.items():
            for key in USER_KEYS:
                self.w.reg_set(key, name, value, kind)

    def uninstall(self, target, settings, cwd="C:\\"):
        """/S /U<target> from the runner, of an installation with these settings; returns the
        exit code."""
        self.w.install(target, settings, files=["readme.txt"])
        run = self.w.start('"%s" /S /U"%s"' % (RUNNER, target), CP1252, cwd=cwd)
        code = run.wait()
        self.assertEqual(run.boxes(), [])
        self.assertFalse(exists(target))
        return code

    def test_a_shortcut_is_not_deleted_through_a_link(self):
        # Another user's desktop, reached from ours through a link inside it.
        other = r"C:\users\shell other\Desktop"
        desktop = r"C:\shell link\Desktop"
        make_file(other + r"\ShellApp.lnk")
        make_file(desktop + r"\Inside\ShellApp.lnk")
        link = to_unix(desktop + r"\Sub")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(to_unix(other), link)
        self.set_user_folders(Programs=r"C:\shell link\Programs", Desktop=desktop)
        code = self.uninstall(r"C:\shell link app", "[UnInstall]\nDeskTop=Sub\\ShellApp\n")
        self.assertEqual(code, 0)  # ignored like a value that leaves its folder
        self.assertTrue(exists(other + r"\ShellApp.lnk"))
        # Inside the desktop, a folder of the value is followed as before.
        code = self.uninstall(r"C:\shell link app", "[UnInstall]\nDeskTop=Inside\\ShellApp\n")
        self.assertEqual(code, 0)
        self.assertFalse(exists(desktop + r"\Inside\ShellApp.lnk"))
        self.assertTrue(exists(other + r"\ShellApp.lnk"))

    def test_a_link_at_the_end_of_a_menu_path_outside_the_programs_folder_stays(self):
        # <Programs>\Vendor leads outside the Programs folder, and App Tools there is itself a
        # link: it lies outside, and neither it nor what it leads to is removed.
        programs = r"C:\shell menu link\Programs"
        outside = r"C:\shell menu outside"
        target = outside + r"\Target"
        for path in (programs + r"\Vendor", outside + r"\App Tools"):
            if os.path.lexists(to_unix(path)):
                os.remove(to_unix(path))
        shutil.rmtree(to_unix(outside), True)
        os.makedirs(to_unix(target))
        os.makedirs(to_unix(programs), exist_ok=True)
        os.symlink(to_unix(outside), to_unix(programs + r"\Vendor"))
        os.symlink(to_unix(target), to_unix(outside + r"\App Tools"))
        self.addCleanup(shutil.rmtree, to_unix(outside), True)
        self.set_user_folders(Programs=programs, Desktop=r"C:\shell menu link\Desktop")
        code = self.uninstall(r"C:\shell menu app",
                              "[UnInstall]\nProgramMenuDir=Vendor\\App Tools\n")
        self.assertEqual(code, 0)  # ignored like a value that leaves its folder
        self.assertTrue(os.path.islink(to_unix(outside + r"\App Tools")))
        self.assertTrue(os.path.isdir(to_unix(target)))
        self.assertTrue(os.path.islink(to_unix(programs + r"\Vendor")))

    def test_values_that_are_no_full_path_reach_nothing_beside_the_current_directory(self):
        # "\" is the current drive's root, "Desktop" a folder under the current directory.
        cwd = r"C:\shell cwd"
        planted = [r"C:\Shell Root Tools\ShellRoot.lnk", r"C:\ShellRoot.lnk",
                   cwd + r"\Desktop\ShellRoot.lnk", cwd + r"\Shell Root Tools\ShellRoot.lnk"]
        for path in planted:
            make_file(path)
        self.set_user_folders(Programs="\\", Desktop="Desktop")
        code = self.uninstall(r"C:\shell cwd app",
                              "[UnInstall]\nProgramMenuDir=Shell Root Tools\nDeskTop=ShellRoot\n",
                              cwd=cwd)
        self.assertEqual(code, 0)
        for path in planted:
            self.assertTrue(exists(path), path)

    def test_expandable_values_name_folders_under_the_profile(self):
        programs = self.profile + r"\shell expand\Programs"
        desktop = self.profile + r"\shell expand\Desktop"
        make_file(programs + r"\Expand Tools\Expand.lnk")
        make_file(desktop + r"\Expand.lnk")
        self.set_user_folders("REG_EXPAND_SZ", Programs=r"%USERPROFILE%\shell expand\Programs",
                              Desktop=r"%USERPROFILE%\shell expand\Desktop")
        code = self.uninstall(r"C:\shell expand app",
                              "[UnInstall]\nProgramMenuDir=Expand Tools\nDeskTop=Expand\n")
        self.assertEqual(code, 0)
        self.assertFalse(exists(programs + r"\Expand Tools"))
        self.assertFalse(exists(desktop + r"\Expand.lnk"))
        self.assertTrue(exists(programs))

    def test_a_per_machine_installation_leaves_no_all_users_items(self):
        installer = os.path.join(ROOT, "shell-per-machine-setup.exe")
        build_installer(FIXTURE, "installer.nsi", installer)
        self.w.run_installer(installer, r"C:\tests\per-machine-setup.exe")
        programs = self.query(MACHINE_SHELL_FOLDERS, "Common Programs")[1]
        desktop = self.query(MACHINE_SHELL_FOLDERS, "Common Desktop")[1]
        menu = programs + "\\" + PRODUCT
        shortcut = desktop + "\\" + PRODUCT + ".lnk"
        self.assertTrue(exists(menu + "\\" + PRODUCT + ".lnk"), "the installer made no menu")
        self.assertTrue(exists(shortcut), "the installer made no shortcut")
        # Another product's items in the same folders.
        make_file(programs + r"\Other Machine Product\Other.lnk")
        make_file(desktop + r"\Other Machine Product.lnk")
        self.addCleanup(shutil.rmtree, to_unix(programs + r"\Other Machine Product"))
        self.addCleanup(os.remove, to_unix(desktop + r"\Other Machine Product.lnk"))

        # As a deployment tool does: the entry's quiet line, run and waited for.
        kind, quiet = self.query(UNINSTALL_KEY, "QuietUninstallString", view=32)
        self.assertEqual(kind, "REG_SZ")
        installed = quiet[1:quiet.index('"', 1)]
        self.assertEqual(quiet, '"%s" /S /U' % installed)
        run = self.w.start(quiet, CP1252)
        self.assertEqual(run.wait(), 0)
        self.assertEqual(run.boxes(), [])
        self.assertFalse(exists(installed.rsplit("\\", 1)[0]))
        self.assertFalse(exists(menu))
        self.assertFalse(exists(shortcut))
        self.assertEqual(self.w.reg_values(UNINSTALL_KEY, view=32), [])
        self.assertTrue(exists(programs + r"\Other Machine Product\Other.lnk"))
        self.assertTrue(exists(desktop + r"\Other Machine Product.lnk"))


if __name__ == "__main__":
    unittest.main()
