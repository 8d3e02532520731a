"""Names that the system's code page cannot spell, and paths past 260 characters."""

import os
import shutil
import time
import unittest

from harness import CP1252, CP936, EXE, IDYES, QUESTION, WineTestCase, poll, question, to_unix

RUNNER = r"C:\runner\axsetup.exe"
SETTINGS = ("[RegActiveX]\nAX1=a.ocx\n\n"
            "[UnInstall]\nProgramMenuDir=Demo Tools\nDeskTop=Demo\n")
# Neither code page 936 nor 1252 spells ő or ά; 1252 spells no Chinese, 936 no ñ or ç.
FOREIGN = ["français ç.txt", "español ñ.txt", "ελληνικά.txt", "中文 名称.txt", "Árvíztűrő.txt"]
CODE_PAGES = {CP936: "gbk", CP1252: "cp1252"}


def spellable(text, lang):
    try:
        text.encode(CODE_PAGES[lang])
        return True
    except UnicodeEncodeError:
        return False


class Names(WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.w.install(r"C:\runner")

    def setUp(self):
        self.w.reg_delete_key(r"HKCU\Software\axsetup-tests")

    def shortcuts(self, programs, desktop):
        for name in (programs + r"\Demo Tools\Demo.lnk", desktop + r"\Demo.lnk"):
            os.makedirs(os.path.dirname(to_unix(name)), exist_ok=True)
            open(to_unix(name), "w").close()
        self.w.set_shell_folders(Programs=programs, Desktop=desktop)

    def uninstall_target(self, win_dir, lang):
        """/U<dir> from the runner, answered Yes; returns (exit code, Run, the text shown)."""
        run = self.w.start('"%s" /U"%s"' % (RUNNER, win_dir), lang)
        shown = self.w.click(QUESTION, IDYES, lang, exit_ms=60000)
        return run.wait(), run, shown

    def reg_value(self, key, name):
        for line in self.w.wine(["reg", "query", key, "/v", name]).splitlines():
            fields = line.strip().split("    ")
            if len(fields) == 3 and fields[0] == name:
                return fields[2]
        raise AssertionError("no value %s under %s" % (name, key))

    def uninstall_bare(self, win_dir, lang):
        """A bare /U answered Yes; returns the first process's Run."""
        first = self.w.start('"%s\\axsetup.exe" /U' % win_dir, lang)
        shown = self.w.click(QUESTION, IDYES, lang, exit_ms=60000)
        self.assertEqual(first.wait(), 0)
        self.assertEqual(shown, question(win_dir))
        self.assertEqual(first.boxes(), [question(win_dir)], lang)
        return first

    def test_files_the_code_page_cannot_spell_are_deleted_without_a_notice(self):
        for lang in (CP936, CP1252):
            win_dir = r"C:\names files"
            self.assertFalse(all(spellable(n, lang) for n in FOREIGN))
            unix = self.w.install(win_dir, files=FOREIGN)
            code, run, _ = self.uninstall_target(win_dir, lang)
            self.assertEqual(code, 0, lang)
            self.assertEqual(run.boxes(), [question(win_dir)], lang)
            self.assertFalse(os.path.exists(unix), lang)

    def test_a_bare_uninstall_from_a_directory_the_code_page_cannot_spell(self):
        programs, desktop = r"C:\names shell\Programs", r"C:\names shell\Desktop"
        # 乗 is 0x81 0x5C in code page 936: its second byte is a backslash there.
        for lang, win_dir in ((CP936, "C:\\乗 app"), (CP936, "C:\\Ñandú ά"),
                              (CP1252, "C:\\安装 测试")):
            self.w.reg_delete_key(r"HKCU\Software\axsetup-tests")
            self.shortcuts(programs, desktop)
            unix = self.w.install(win_dir, SETTINGS, controls=["a.ocx"], files=FOREIGN)
            code, _ = self.w.run('"%s\\axsetup.exe" /R' % win_dir, lang)
            self.assertEqual(code, 0)
            poll("registration", lambda: self.w.registered() == [win_dir + r"\a.ocx"])
            self.uninstall_bare(win_dir, lang)
            self.assertEqual(self.w.registered(), [], (lang, win_dir))
            self.assertFalse(os.path.exists(unix), (lang, win_dir))
            self.assertFalse(os.path.exists(to_unix(programs + r"\Demo Tools")), (lang, win_dir))
            self.assertFalse(os.path.exists(to_unix(desktop + r"\Demo.lnk")), (lang, win_dir))

    def test_a_profile_folder_the_code_page_cannot_spell(self):
        env = r"HKCU\Environment"
        saved = {name: self.reg_value(env, name) for name in ("TEMP", "TMP")}
        try:
            for lang, profile in ((CP1252, "C:\\users\\张三"), (CP936, "C:\\users\\Zoë ő")):
                self.assertFalse(spellable(profile, lang))
                temp = profile + r"\Temp"
                os.makedirs(to_unix(temp), exist_ok=True)
                for name in ("TEMP", "TMP"):
                    self.w.reg_set(env, name, temp)
                self.shortcuts(profile + r"\Start Menu\Programs", profile + r"\Desktop")
                win_dir = r"C:\names profile"
                unix = self.w.install(win_dir, SETTINGS, files=["a.txt"])
                # Elevated (as everything in a prefix), the copy goes to the Windows temporary
                # directory; the user's is still where earlier copies are collected from.
                earlier = os.path.join(to_unix(temp), "axsetup-0BADF00D")
                os.makedirs(earlier, exist_ok=True)
                shutil.copy(EXE, earlier)
                then = time.time() - 120
                os.utime(earlier, (then, then))
                first = self.uninstall_bare(win_dir, lang)
                copies = [c for c in first.started()
                          if c.startswith('"%s\\axsetup-' % self.w.system_temp_dir())]
                self.assertEqual(len(copies), 1, first.started())
                self.assertFalse(os.path.exists(earlier), lang)
                self.assertFalse(os.path.exists(unix), lang)
                self.assertFalse(os.path.exists(
                    to_unix(profile + r"\Start Menu\Programs\Demo Tools")), lang)
                self.assertFalse(os.path.exists(to_unix(profile + r"\Desktop\Demo.lnk")), lang)
        finally:
            for name, value in saved.items():
                self.w.reg_set(env, name, value)

    def test_a_control_the_code_page_cannot_spell_listed_in_a_utf16_settings_file(self):
        control = "ελληνικά ő.ocx"
        for lang in (CP936, CP1252):
            win_dir = r"C:\names control"
            unix = self.w.install(win_dir, controls=[control])
            with open(os.path.join(unix, "axsetup.ini"), "wb") as f:
                f.write(("[RegActiveX]\r\nAX1=%s\r\n" % control).encode("utf-16"))  # with a BOM
            self.assert_registers(win_dir, control, lang)

    def test_a_settings_file_in_the_ansi_code_page_reads_as_before(self):
        control = "控件 测试.ocx"
        win_dir = r"C:\names ansi"
        self.w.install(win_dir, "[RegActiveX]\nAX1=%s\n" % control, controls=[control])
        self.assert_registers(win_dir, control, CP936)

    def assert_registers(self, win_dir, control, lang):
        full = win_dir + "\\" + control
        code, _ = self.w.run('"%s\\axsetup.exe" /R' % win_dir, lang)
        self.assertEqual(code, 0)
        poll("registration of " + full, lambda: self.w.registered() == [full])
        code, _ = self.w.run('"%s\\axsetup.exe" /K' % win_dir, lang)
        self.assertEqual(code, 0)
        poll("unregistration of " + full, lambda: self.w.registered() == [])

    def test_a_path_longer_than_260_characters(self):
        win_dir = "C:\\names long\\" + "d" * 120 + "\\" + "e" * 100
        name = "f" * 60 + ".txt"
        self.assertGreater(len(win_dir + "\\" + name), 260)
        unix = to_unix(win_dir)
        os.makedirs(unix, exist_ok=True)
        with open(os.path.join(unix, name), "w") as f:
            f.write("x")
        code, run, shown = self.uninstall_target(win_dir, CP1252)
        self.assertEqual(code, 0)
        # Wine's trace cuts long texts: the box itself tells that no notice followed.
        self.assertEqual(shown, question(win_dir))
        self.assertEqual(len(run.boxes()), 1)
        self.assertFalse(os.path.exists(unix))
        self.assertTrue(os.path.isdir(os.path.dirname(unix)))


if __name__ == "__main__":
    unittest.main()
