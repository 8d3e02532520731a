"""Whole installations: a real NSIS installer copies a tree (File /r) into Program Files, and
the sub-folders that its settings file names go with the directory, reached and walked through
held folders and never through a link. A folder that is not named stays, says so, and the
entry's line finishes the uninstall once it is gone."""

import os
import shutil
import unittest

from harness import (CP1252, EXIT_FAILED, EXIT_RESTART, IDOK, IDYES, NOTICE, QUESTION, ROOT,
                     WineTestCase, build_installer, question, to_unix)

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                       "tree_machine")
ENTRY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\AxSetupTreeProduct"
TREE = ("bin/grid.ocx", "bin/chart.dll", "plugins/top.dll", "plugins/a/mid.dll",
        "plugins/a/b/deep.dll", "plugins/a/b/readme.txt")


class NamedFolders(WineTestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        tree = os.path.join(ROOT, "named-folders-tree")
        shutil.rmtree(tree, True)
        for name in TREE:
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(name)
        cls.installer = os.path.join(ROOT, "named-folders-setup.exe")
        build_installer(FIXTURE, "installer.nsi", cls.installer, TREE=tree)

    def install(self):
        """Installs the product with its real installer; returns (directory, its Linux path,
        the entry's line, its quiet line)."""
        self.w.run_installer(self.installer, r"C:\tests\named-folders-setup.exe")
        self.addCleanup(self.w.reg_delete_key, ENTRY, 32)
        quiet = self.query("QuietUninstallString")
        win_dir = quiet[1:quiet.index('"', 1)].rsplit("\\", 1)[0]
        unix = to_unix(win_dir)
        self.addCleanup(shutil.rmtree, unix, True)
        for name in TREE:
            self.assertTrue(os.path.isfile(os.path.join(unix, name)), name)
        return win_dir, unix, self.query("UninstallString"), quiet

    def query(self, name):
        return self.w.reg_data(ENTRY, name, view=32)

    def entry_stays(self):
        return self.w.reg_values(ENTRY, view=32) != []

    def quietly(self, quiet):
        """The entry's quiet line run to its end: (exit code, boxes)."""
        run = self.w.start(quiet, CP1252)
        code = run.wait()
        return code, run.boxes()

    def test_the_named_folders_go_with_the_directory(self):
        win_dir, unix, _, quiet = self.install()
        code, boxes = self.quietly(quiet)
        print("named bin and plugins:", code, os.path.lexists(unix))
        self.assertEqual((code, boxes), (0, []))
        self.assertFalse(os.path.lexists(unix))
        self.assertFalse(self.entry_stays())

    def test_a_directory_link_inside_a_named_folder_never_leads_the_uninstall_out(self):
        win_dir, unix, _, quiet = self.install()
        outside = to_unix(r"C:\named folders outside")
        empty = to_unix(r"C:\named folders empty")
        for folder in (outside, empty):
            os.makedirs(folder, exist_ok=True)
            self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(outside, "sentinel.txt"), "w") as f:
            f.write("the user's")
        os.symlink(outside, os.path.join(unix, "plugins", "a", "profile"))
        os.symlink(empty, os.path.join(unix, "plugins", "a", "empty"))
        code, boxes = self.quietly(quiet)
        left = sorted(os.listdir(unix)) if os.path.isdir(unix) else None
        print("directory links inside plugins:", code, left)
        self.assertEqual(os.listdir(outside), ["sentinel.txt"])
        with open(os.path.join(outside, "sentinel.txt")) as f:
            self.assertEqual(f.read(), "the user's")
        self.assertEqual(os.listdir(empty), [])
        # Wine opens a directory link as its target, so the link cannot be told and stays,
        # and with it the way back; on Windows the link itself goes and the run ends 0.
        self.assertEqual((code, boxes), (EXIT_FAILED, []))
        self.assertEqual(left, ["axsetup.exe", "axsetup.ini", "plugins"])
        self.assertTrue(self.entry_stays())
        for link in ("profile", "empty"):
            os.remove(os.path.join(unix, "plugins", "a", link))
        self.w.wait_idle()
        self.assertEqual(self.quietly(quiet), (0, []))
        self.assertFalse(os.path.lexists(unix))

    def test_a_held_file_deep_in_a_named_folder_waits_for_the_restart(self):
        win_dir, unix, _, quiet = self.install()
        holder = self.w.hold(win_dir + r"\plugins\a\b\deep.dll")
        try:
            code, boxes = self.quietly(quiet)
            left = sorted(os.listdir(unix)) if os.path.isdir(unix) else None
        finally:
            holder.release()
        print("held file in plugins\\a\\b:", code, left)
        self.assertEqual((code, boxes), (EXIT_RESTART, []))
        self.assertFalse(self.entry_stays())
        self.w.restart()
        self.assertFalse(os.path.lexists(unix))

    def test_a_folder_that_is_not_named_stays_is_told_and_the_entry_finishes_once_it_is_gone(self):
        win_dir, unix, line, quiet = self.install()
        os.makedirs(os.path.join(unix, "data"))
        with open(os.path.join(unix, "data", "user.cfg"), "w") as f:
            f.write("made at run time")
        log = r"C:\tests\named-folders.log"
        if os.path.exists(to_unix(log)):
            os.remove(to_unix(log))
        program = line[:line.rindex(" /U")]
        run = self.w.start('%s /L"%s" /U' % (program, log), CP1252)
        self.assertEqual(self.w.click(QUESTION, IDYES, CP1252), question(win_dir))
        notice = ("未能删除 [%s] 中的 [data]，该目录已保留。删除它们后，可在“程序和功能”中再次运行卸载。"
                  % win_dir)
        self.assertEqual(self.w.click(NOTICE, IDOK, CP1252, exit_ms=60000), notice)
        code = run.wait()
        left = sorted(os.listdir(unix))
        print("a folder not named:", code, left)
        self.assertEqual(code, EXIT_FAILED)
        self.assertEqual(run.boxes(), [question(win_dir), notice])
        self.assertEqual(left, ["axsetup.exe", "axsetup.ini", "data"])
        self.assertTrue(self.entry_stays())
        with open(to_unix(log), encoding="utf-8") as f:
            self.assertIn("kept sub-folder %s\\data: not named in [UnInstall] SubDirN" % win_dir,
                          f.read())
        shutil.rmtree(os.path.join(unix, "data"))
        self.w.wait_idle()
        code, boxes = self.quietly(quiet)
        self.assertEqual((code, boxes), (0, []))
        self.assertFalse(os.path.lexists(unix))
        self.assertFalse(self.entry_stays())

    def test_a_path_longer_than_300_characters_inside_a_named_folder_is_removed(self):
        win_dir, unix, _, quiet = self.install()
        deep = os.path.join(unix, "plugins", "a")
        while len(deep) - len(unix) + len(win_dir) <= 320:
            deep = os.path.join(deep, "a rather long folder name")
        os.makedirs(deep)
        with open(os.path.join(deep, "far.txt"), "w") as f:
            f.write("far")
        code, boxes = self.quietly(quiet)
        print("a path of %d characters:" % (len(deep) - len(unix) + len(win_dir) + 8), code,
              os.path.lexists(unix))
        self.assertEqual((code, boxes), (0, []))
        self.assertFalse(os.path.lexists(unix))


if __name__ == "__main__":
    unittest.main()
