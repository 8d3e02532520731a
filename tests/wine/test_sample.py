"""The sample installer of examples/nsis, built with Debian's makensis and installed per machine
under Wine as the README's quick start tells a packager to: its control in bin\\ registered by
/R, its entry's values in full. Each of the entry's two ways of uninstalling it (the
UninstallString answered Yes, and the deployment line with a log) ends 0 with nothing of it
left."""

import os
import re
import unittest

from harness import (CP1252, CP936, IDYES, QUESTION, ROOT, TESTCTL, WineTestCase, build_installer,
                     question, to_unix)

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "nsis")
APP = os.environ["SAMPLE_APP_EXE"]
PRODUCT = "Sample App"
ENTRY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\SampleApp"
MACHINE_SHELL_FOLDERS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
SETUP = r"C:\tests\sample-setup.exe"
LOG = r"C:\windows\Logs\sample-uninstall.log"


class SampleInstaller(WineTestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.installer = os.path.join(ROOT, "sample-setup.exe")
        build_installer(SAMPLE, "sample.nsi", cls.installer, CONTROL=os.path.abspath(TESTCTL),
                        APP_EXE=os.path.abspath(APP))

    def values(self, key, view=None):
        """{name: (type, data)} of a key's values; empty when the key is missing."""
        code, out = self.w.wine_result(["reg", "query", key] + (["/reg:%d" % view] if view else []))
        if code != 0:
            return {}
        return {m.group(1): (m.group(2), m.group(3))
                for m in re.finditer(r"^    (\S.*?)    (REG_\w+)    (.*?)\s*$", out, re.M)}

    def install(self):
        """Runs the sample installer silently; returns the installation's items."""
        self.w.run_installer(self.installer, SETUP)
        folders = self.values(MACHINE_SHELL_FOLDERS)
        win_dir = self.values(ENTRY, view=32)["InstallLocation"][1]
        items = [win_dir, folders["Common Programs"][1] + "\\" + PRODUCT,
                 folders["Common Desktop"][1] + "\\" + PRODUCT + ".lnk"]
        for item in items:
            self.assertTrue(os.path.lexists(to_unix(item)), "the installer made no " + item)
        return win_dir, items

    def assert_installed(self, win_dir):
        entry = self.values(ENTRY, view=32)
        size = entry.pop("EstimatedSize")
        self.assertEqual(size[0], "REG_DWORD")
        self.assertGreater(int(size[1], 16), 0)
        self.assertEqual(entry, {
            "DisplayName": ("REG_SZ", PRODUCT),
            "UninstallString": ("REG_SZ", '"%s\\axsetup.exe" /U' % win_dir),
            "QuietUninstallString": ("REG_SZ", '"%s\\axsetup.exe" /S /U' % win_dir),
            "DisplayVersion": ("REG_SZ", "1.0.0"),
            "Publisher": ("REG_SZ", "Sample Publisher"),
            "InstallLocation": ("REG_SZ", win_dir),
            "DisplayIcon": ("REG_SZ", win_dir + "\\app.exe"),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        })
        self.assertEqual(self.w.registered(), [win_dir + "\\bin\\sample.ocx"])

    def assert_nothing_left(self, items):
        for item in items:
            self.assertFalse(os.path.lexists(to_unix(item)), item + " stays")
        self.assertEqual(self.values(ENTRY, view=32), {})
        self.assertEqual(self.w.registered(), [])

    def test_each_way_the_entry_uninstalls_ends_0_with_nothing_left(self):
        # The UninstallString, as Programs and Features starts it, answered Yes.
        win_dir, items = self.install()
        self.assert_installed(win_dir)
        line = self.values(ENTRY, view=32)["UninstallString"][1]
        run = self.w.start(line, CP936)
        self.assertEqual(self.w.click(QUESTION, IDYES), question(win_dir))
        self.assertEqual(run.wait(), 0)
        self.assertEqual(run.boxes(), [question(win_dir)])
        self.assert_nothing_left(items)

        # The deployment line, with a log in a folder only administrators can write.
        win_dir, items = self.install()
        self.assert_installed(win_dir)
        os.makedirs(to_unix(r"C:\windows\Logs"), exist_ok=True)
        line = '"%s\\axsetup.exe" /S /L"%s" /U' % (win_dir, LOG)
        code, run = self.w.run(line, CP1252)
        self.assertEqual(code, 0)
        self.assertEqual(run.boxes(), [])
        self.assert_nothing_left(items)
        with open(to_unix(LOG), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertRegex(lines[-1], r" exit code 0\b")


if __name__ == "__main__":
    unittest.main()
