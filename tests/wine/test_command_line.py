"""The real exe's start and its command line: exit codes and the failure report."""

import struct
import unittest

from harness import APP_ERROR, CP1252, CP936, EXE, IDOK, WineTestCase

PROGRAM = r"C:\cmdline\axsetup.exe"


class CommandLine(WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A control to register, so that a switch taken for /R would show.
        cls.w.install(r"C:\cmdline", "[RegActiveX]\nAX1=a.ocx\n", controls=["a.ocx"])

    def test_no_arguments_and_message_switch_exit_0_without_a_window(self):
        for args in ("", " /M", " /m /H12 /H-7 /H$1F /Hx1f /H0X1F /H-2147483648"):
            code, run = self.w.run('"%s"%s' % (PROGRAM, args))
            self.assertEqual(code, 0, args)
            self.assertEqual(run.boxes(), [], args)
            self.assertEqual(run.children(), [], args)

    def test_bad_integer_shows_the_report_and_exits_1(self):
        cases = [(" /Hx", "'x' is not a valid integer value."),
                 (" /H", "'' is not a valid integer value."),
                 (" /R /H12a", "'12a' is not a valid integer value.")]
        for lang in (CP936, CP1252):
            for args, message in cases:
                run = self.w.start('"%s"%s' % (PROGRAM, args), lang, trace="+relay")
                shown = self.w.click(APP_ERROR, IDOK, lang)
                self.assertEqual(run.wait(), 1, (lang, args))
                self.assertEqual(run.children(), [], (lang, args))  # the scan fails first
                boxes = run.boxes()
                self.assertEqual(len(boxes), 1, (lang, args))
                self.assertRegex(
                    boxes[0],
                    r"^Exception EConvertError in module axsetup\.exe at [0-9A-F]{8}\.\r\n" +
                    message.replace(".", r"\.").replace("$", r"\$") + r"\r\n$")
                # What the box displayed is what the trace reports.
                self.assertEqual(shown.replace("\r\n", "\n"), boxes[0].replace("\r\n", "\n"))
                # The error icon, and modal for the whole task (MB_ICONERROR | MB_TASKMODAL).
                self.assertEqual(run.box_calls(), [(boxes[0], APP_ERROR, 0x2010)], (lang, args))

    def test_the_exe_says_it_is_terminal_server_aware(self):
        # A Remote Desktop host gives a program not so marked a Windows directory of its own
        # session, which the user may change.
        with open(EXE, "rb") as f:
            image = f.read()
        header = struct.unpack_from("<I", image, 0x3C)[0]
        self.assertEqual(image[header:header + 4], b"PE\0\0")
        optional = header + 24
        self.assertEqual(struct.unpack_from("<H", image, optional)[0], 0x10B)  # PE32
        characteristics = struct.unpack_from("<H", image, optional + 70)[0]
        self.assertEqual(characteristics & 0x8000, 0x8000, hex(characteristics))


if __name__ == "__main__":
    unittest.main()
