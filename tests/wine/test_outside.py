"""An uninstall as others start it, stop it or reach it, under Wine: on a window station nobody
sees, with its waiting program ended while the copy asks, with other programs posting to its
window's thread, and with a control in a folder that others may write."""

import os
import signal
import unittest

from harness import (IDYES, QUESTION, TESTS_KEY, WineTestCase, poll, question, to_unix)
from test_interrupted import prefix_processes

LOGS = r"C:\outside logs"


def log_text(win_path):
    with open(to_unix(win_path), "rb") as f:
        return f.read().decode("utf-8", "replace")


class Outside(WineTestCase):
    def setUp(self):
        self.w.reg_delete_key(TESTS_KEY)
        os.makedirs(to_unix(LOGS), exist_ok=True)

    def fresh_log(self, name):
        return self.w.fresh_file(LOGS + "\\" + name)

    def test_a_run_on_a_station_nobody_sees_asks_nothing_and_says_why(self):
        win_dir = r"C:\outside station"
        unix = self.w.install(win_dir, "[RegActiveX]\n", files=["readme.txt"])
        log = self.fresh_log("station.log")
        # The entry's UninstallString as a deployment tool pastes it: no /S.
        run = self.w.start('"%s\\axsetup.exe" /L"%s" /U' % (win_dir, log), own_station=True)
        self.assertEqual(run.wait(), 0)
        self.assertFalse(os.path.exists(unix))
        self.assertEqual(run.boxes(), [])
        lines = log_text(log).split("\r\n")
        self.assertRegex(lines[1], r" no visible window station \(session \d+, station "
                                   r"axsetup-test\): run as /S$")
        self.assertIn(" answer: yes (silent)", log_text(log))
        # The first line says where it ran.
        self.assertRegex(lines[0], r" session \d+, window station axsetup-test nobody sees, ")
        # The usage there shows nothing either, and does nothing else.
        self.w.install(win_dir, "[RegActiveX]\nAX1=a.ocx\n", controls=["a.ocx"])
        run = self.w.start('"%s\\axsetup.exe" /? /R' % win_dir, own_station=True)
        self.assertEqual(run.wait(), 0)
        self.assertEqual((run.boxes(), run.children()), ([], []))

    def test_the_waiting_program_ended_at_the_copys_question_takes_the_copy_with_it(self):
        win_dir = r"C:\outside waiting"
        unix = self.w.install(win_dir, "[RegActiveX]\n", files=["readme.txt"])
        first = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        poll("the copy's question", lambda: first.boxes() == [question(win_dir)])
        exe = (win_dir + "\\axsetup.exe").encode()

        def waiting():
            return [p for p, cmd in prefix_processes()
                    if exe in cmd and b"axsetup-" not in cmd and b"wintool" not in cmd]

        def copies():
            return [p for p, cmd in prefix_processes() if b"axsetup-" in cmd and b"/U" in cmd]
        self.assertEqual(len(copies()), 1)
        for pid in waiting():
            os.kill(pid, signal.SIGKILL)  # a tool's time limit, Task Manager, taskkill /F
        first.wait()
        # Its copy goes with it, question and all, before it has done anything.
        poll("the copy's end", lambda: not copies(), timeout=30)
        self.assertTrue(os.path.exists(os.path.join(unix, "readme.txt")))
        # The retry is the only run that uninstalls.
        code, retry = self.w.run('"%s\\axsetup.exe" /S /U' % win_dir)
        self.assertEqual(code, 0)
        self.assertFalse(os.path.exists(unix))
        self.assertEqual(retry.boxes(), [])
        self.w.wait_idle()

    def test_other_programs_posting_to_the_window_change_nothing(self):
        win_dir = r"C:\outside posted"
        files = 20000
        unix = self.w.install(win_dir, "[RegActiveX]\n",
                              files=["f%05d.dat" % i for i in range(files)])
        run = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        self.assertEqual(self.w.click(QUESTION, IDYES), question(win_dir))
        self.w.post_to_window("卸载进度")
        self.assertGreater(len(os.listdir(unix)), 1000)  # posted while the purge was under way
        self.assertEqual(run.wait(), 0)
        self.assertFalse(os.path.exists(unix))
        self.assertEqual(run.boxes(), [question(win_dir)])

    def test_a_control_in_a_folder_others_may_write_is_not_unregistered(self):
        win_dir = r"C:\outside open"
        unix = self.w.install(win_dir, "[RegActiveX]\nAX1=a.ocx\n", controls=["a.ocx"],
                              files=["readme.txt"])
        mode = os.stat(unix).st_mode
        os.chmod(unix, mode | 0o002)  # Wine then lists others' rights to write in it
        self.addCleanup(lambda: os.path.isdir(unix) and os.chmod(unix, mode))
        log = self.fresh_log("open.log")
        code, run = self.w.run('"%s\\axsetup.exe" /S /L"%s" /U' % (win_dir, log))
        self.assertEqual(code, 0)
        self.assertEqual([c for c in run.children() if "regsvr32" in c.lower()], [])
        self.assertFalse(os.path.exists(unix))
        # The settings file beside it, which names it, is judged first.
        self.assertIn(" not unregistered %s\\a.ocx: others may change the settings file "
                      "%s\\axsetup.ini that names it, or a folder on its path\r\n"
                      % (win_dir, win_dir), log_text(log))


if __name__ == "__main__":
    unittest.main()
