"""/R and /K through the real registration program, observed in the registry."""

import time
import unittest

from harness import CP936, TESTS_KEY, UNREGISTER_DELAY, WineTestCase, poll

DIR = r"C:\reg test"  # a blank in the path: the registration program must get it quoted
PROGRAM = DIR + r"\axsetup.exe"
SETTINGS = "[RegActiveX]\nAX1=bin\\a.ocx\nAX2=bin\\missing.ocx\nAX3=b.ocx\n"
A = DIR + r"\bin\a.ocx"
B = DIR + r"\b.ocx"
REGSVR32 = '"C:\\windows\\system32\\RegSvr32.exe"'
# Long enough that a registration started beside an unregistration always ends first, well
# inside the program's wait for each unregistration.
DELAY_MS = 3000


class Registration(WineTestCase):
    def setUp(self):
        self.w.reg_delete_key(TESTS_KEY)

    def run_program(self, args):
        code, run = self.w.run('"%s" %s' % (PROGRAM, args), CP936)
        self.assertEqual(code, 0)
        self.assertEqual(run.boxes(), [])
        return run

    def wait_registered(self, expected):
        poll("registered %s" % expected, lambda: self.w.registered() == sorted(expected))

    def test_register_then_unregister_exactly_the_listed_controls_that_exist(self):
        self.w.install(DIR, SETTINGS, controls=[r"bin\a.ocx", "b.ocx", r"bin\unlisted.ocx"])
        run = self.run_program("/R")
        self.assertEqual(run.children(), [REGSVR32 + ' /s "%s"' % A, REGSVR32 + ' /s "%s"' % B])
        self.wait_registered([A, B])

        # The first unregistration sleeps, so that its process can be read while it runs: it
        # was started to be shown normally (SW_SHOWNORMAL).
        self.w.reg_set(TESTS_KEY, UNREGISTER_DELAY, DELAY_MS, "REG_DWORD")
        started = self.w.start('"%s" /k' % PROGRAM, CP936)
        self.assertEqual(self.w.startup("process", "regsvr32.exe"),
                         (REGSVR32 + ' /u /s "%s"' % A, 1))
        self.assertEqual(started.wait(), 0)
        self.assertEqual(started.children(),
                         [REGSVR32 + ' /u /s "%s"' % A, REGSVR32 + ' /u /s "%s"' % B])
        self.wait_registered([])

    def test_unregister_ends_before_register_whatever_the_order(self):
        # Each unregistration ends late on purpose: unless the program waits for it, it removes
        # what the registration after it has just recorded.
        self.w.install(DIR, SETTINGS, controls=[r"bin\a.ocx", "b.ocx"])
        for args in ("/R /K", "/k /r"):
            with self.subTest(args):
                self.w.reg_delete_key(TESTS_KEY)
                self.w.reg_set(TESTS_KEY, UNREGISTER_DELAY, DELAY_MS, "REG_DWORD")
                began = time.monotonic()
                run = self.run_program(args)
                took = time.monotonic() - began
                options = [c[len(REGSVR32):].split(' "')[0] for c in run.children()]
                self.assertEqual(options, [" /u /s", " /u /s", " /s", " /s"])
                self.w.wait_idle()
                self.assertEqual(self.w.registered(), sorted([A, B]))
                # The fixture did sleep: the run outlasted both unregistrations.
                self.assertGreaterEqual(took, 2 * DELAY_MS / 1000)

    def test_nothing_to_register_exits_0_and_starts_nothing(self):
        for settings in (None, "[RegActiveX]\nAX1=\nAX2=b.ocx\n", "[RegActiveX]\nAX2=b.ocx\n"):
            self.w.install(DIR, settings, controls=["b.ocx"])
            run = self.run_program("/R /K")
            self.assertEqual(run.children(), [], settings)
        self.w.wait_idle()
        self.assertEqual(self.w.registered(), [])


if __name__ == "__main__":
    unittest.main()
