"""/R and /K through the real registration program, observed in the registry."""

import unittest

from harness import CP936, WineTestCase, poll

DIR = r"C:\reg test"  # a blank in the path: the registration program must get it quoted
PROGRAM = DIR + r"\axsetup.exe"
SETTINGS = "[RegActiveX]\nAX1=bin\\a.ocx\nAX2=bin\\missing.ocx\nAX3=b.ocx\n"
A = DIR + r"\bin\a.ocx"
B = DIR + r"\b.ocx"


class Registration(WineTestCase):
    def setUp(self):
        self.w.reg_delete_key(r"HKCU\Software\axsetup-tests")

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
        self.assertEqual(run.started_matching("regsvr32"), [
            '"C:\\windows\\system32\\RegSvr32.exe" /s "%s"' % A,
            '"C:\\windows\\system32\\RegSvr32.exe" /s "%s"' % B])
        self.wait_registered([A, B])

        run = self.run_program("/k")
        self.assertEqual([c.split(" /u /s ")[1] for c in run.started_matching("regsvr32")],
                         ['"%s"' % A, '"%s"' % B])
        self.wait_registered([])

    def test_unregister_runs_before_register_whatever_the_order(self):
        self.w.install(DIR, SETTINGS, controls=[r"bin\a.ocx", "b.ocx"])
        run = self.run_program("/R /K")
        options = [c.split('" ')[1].split(' "')[0] for c in run.started_matching("regsvr32")]
        self.assertEqual(options, ["/u /s", "/u /s", "/s", "/s"])
        self.w.wait_idle()
        self.assertEqual(self.w.registered(), sorted([A, B]))

    def test_nothing_to_register_exits_0_and_starts_nothing(self):
        for settings in (None, "[RegActiveX]\nAX1=\nAX2=b.ocx\n", "[RegActiveX]\nAX2=b.ocx\n"):
            self.w.install(DIR, settings, controls=["b.ocx"])
            run = self.run_program("/R /K")
            self.assertEqual(run.started_matching("regsvr32"), [], settings)
        self.w.wait_idle()
        self.assertEqual(self.w.registered(), [])


if __name__ == "__main__":
    unittest.main()
