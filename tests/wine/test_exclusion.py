"""One uninstall of an installation at a time, under Wine: a second run for an installation
that an uninstall holds, however the directory is spelled, ends with 1618 at once and shows
nothing, silent or not; the first finishes. Uninstalls of other installations go on beside it.

The second run starts once the first's log says the exclusion is taken. The first holds it a
while: its control's unregistration sleeps (silent runs), or its question waits for the click."""

import os
import unittest

from harness import (IDYES, QUESTION, TESTS_KEY, UNREGISTER_DELAY, WineTestCase, poll,
                     question, to_unix)

APP = r"C:\exclusion app"
OTHER = r"C:\exclusion other"
RUNNER = r"C:\exclusion runner\axsetup.exe"  # an uninstall run from outside the installation
LOGS = r"C:\exclusion logs"
SETTINGS = "[RegActiveX]\nAX1=a.ocx\n"
EXIT_ANOTHER_RUNNING = 1618


def log_text(win_path):
    path = to_unix(win_path)
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


class Exclusion(WineTestCase):
    def setUp(self):
        self.w.reg_delete_key(TESTS_KEY)
        self.w.install(RUNNER.rsplit("\\", 1)[0])
        os.makedirs(to_unix(LOGS), exist_ok=True)

    def fresh_log(self, name):
        return self.w.fresh_file(LOGS + "\\" + name)

    def command(self, how, spelling, log, silent):
        """A bare /U of the installed program, or /U<dir> from the runner, spelled as given."""
        switches = ("/S " if silent else "") + '/L"%s"' % log
        if how == "bare":
            return '"%s\\axsetup.exe" %s /U' % (spelling, switches)
        return '"%s" %s /U"%s"' % (RUNNER, switches, spelling)

    def test_a_second_run_of_a_held_installation_ends_with_1618_and_shows_nothing(self):
        self.w.reg_set(TESTS_KEY, UNREGISTER_DELAY, "5000", "REG_DWORD")
        short = None
        cases = [
            # (silent, first, second): each a way to start it and a spelling of the directory.
            (True, ("bare", APP), ("bare", APP)),
            (True, ("dir", APP), ("dir", "short")),
            (False, ("bare", APP), ("dir", "short")),
            (False, ("dir", APP), ("bare", "short")),
        ]
        for silent, first_how, second_how in cases:
            with self.subTest(silent=silent, first=first_how, second=second_how):
                unix = self.w.install(APP, SETTINGS, controls=["a.ocx"], files=["readme.txt"])
                short = self.w.short_path(APP)
                self.assertNotEqual(short.lower(), APP.lower())
                spelled = {APP: APP, "short": short.upper() + "\\"}
                first_log, second_log = self.fresh_log("first.log"), self.fresh_log("second.log")
                first = self.w.start(self.command(first_how[0], APP, first_log, silent))
                poll("the first run's exclusion",
                     lambda: " taken for %s\r\n" % APP in log_text(first_log))
                second_spelling = spelled[second_how[1]]
                if second_how[0] == "bare":
                    second_spelling = second_spelling.rstrip("\\")
                second = self.w.start(self.command(second_how[0], second_spelling, second_log,
                                                   silent))
                codes = [None, second.wait()]
                if not silent:
                    self.assertEqual(self.w.click(QUESTION, IDYES), question(APP))
                codes[0] = first.wait()
                self.assertEqual(codes, [0, EXIT_ANOTHER_RUNNING])
                self.assertFalse(os.path.exists(unix))
                # At most one question, and no notice.
                self.assertEqual(first.boxes(), [] if silent else [question(APP)])
                self.assertEqual(second.boxes(), [])
                self.assertEqual(second.children(), [])  # no copy, no registration program
                text = log_text(second_log)
                self.assertIn(" is held by another uninstall of ", text)
                self.assertTrue(text.endswith(" exit code 1618: another uninstall of this "
                                              "installation runs; nothing was done\r\n"), text)

    def test_uninstalls_of_other_installations_do_not_wait_for_each_other(self):
        self.w.reg_set(TESTS_KEY, UNREGISTER_DELAY, "8000", "REG_DWORD")  # within the 10 s waited
        app = self.w.install(APP, SETTINGS, controls=["a.ocx"])
        other = self.w.install(OTHER, "[RegActiveX]\n", files=["readme.txt"])  # no control
        first_log = self.fresh_log("first.log")
        first = self.w.start(self.command("bare", APP, first_log, True))
        poll("the first run's exclusion", lambda: " taken for %s\r\n" % APP in log_text(first_log))
        second = self.w.start(self.command("bare", OTHER, self.fresh_log("second.log"), True))
        self.assertEqual(second.wait(), 0)
        self.assertFalse(os.path.exists(other))
        self.assertIsNone(first.proc.poll())  # still unregistering its control
        self.assertEqual(first.wait(), 0)
        self.assertFalse(os.path.exists(app))
        self.assertEqual(first.boxes() + second.boxes(), [])


if __name__ == "__main__":
    unittest.main()
