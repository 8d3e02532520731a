"""/R and /K through the real registration program, observed in the registry."""

import os
import shutil
import time
import unittest

from harness import CP936, PLANTED, TESTS_KEY, UNREGISTER_DELAY, WineTestCase, poll, to_unix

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

    def test_a_library_planted_where_the_program_runs_is_not_loaded(self):
        # The test control loads "axplanted.dll" by its bare name, which the system also
        # looks for in the current directory: the caller's for /R and /K, and for the bare /U
        # the Windows temporary directory, where the copy runs and every user can write.
        name = "axplanted.dll"
        planted = [r"C:\%s" % name, self.w.system_temp_dir() + "\\" + name]
        for path in planted:
            shutil.copy(PLANTED, to_unix(path))
        try:
            self.w.reg_set(TESTS_KEY, "LoadsLibrary", name)
            self.w.install(DIR, "[RegActiveX]\nAX1=b.ocx\n", controls=["b.ocx"])
            self.run_program("/K /R")
            self.wait_registered([B])
            code, run = self.w.run('"%s" /S /U' % PROGRAM, CP936)
            self.assertEqual(code, 0)
            self.assertEqual(len(run.children()), 2)  # the copy, and its unregistration
            self.w.wait_idle()
            self.assertFalse(os.path.exists(to_unix(DIR)))
            # Each of the three starts looked for the library, and none found it.
            self.assertEqual(self.lookups(), ["missing"] * 3)
            self.assertEqual(self.w.reg_values(TESTS_KEY + r"\Planted"), [])
        finally:
            for path in planted:
                os.remove(to_unix(path))

    def lookups(self):
        out = self.w.wine(["reg", "query", TESTS_KEY, "/v", "LibraryLookups"])
        for line in out.splitlines():
            if "LibraryLookups" in line and "REG_SZ" in line:
                return line.split("REG_SZ", 1)[1].split()
        raise AssertionError("the test control recorded no lookup: %s" % out.strip())


if __name__ == "__main__":
    unittest.main()
