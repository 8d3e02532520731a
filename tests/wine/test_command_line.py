"""The real exe's start and its command line: exit codes and the failure report."""

import os
import re
import struct
import unittest

from harness import APP_ERROR, CP1252, CP936, EXE, IDOK, WineTestCase, to_unix

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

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

    def test_usage_before_the_uninstall_shows_one_box_and_ends_0_having_done_nothing(self):
        log = r"C:\cmdline\u.log"
        for args in (" /?", " /R /Hx /? /L" + log):
            run = self.w.start('"%s"%s' % (PROGRAM, args), trace="+relay")
            shown = self.w.click("使用说明", IDOK)
            self.assertEqual(run.wait(), 0, args)
            self.assertEqual(run.children(), [], args)  # nothing registered
            self.assertFalse(os.path.exists(to_unix(log)), args)  # and no log
            [(cut, caption, style)] = run.box_calls()
            self.assertEqual((caption, style), ("使用说明", 0), args)  # MB_OK, as the notices
            # The trace cuts the text short; the box itself shows it whole.
            text = shown.replace("\r\n", "\n")
            self.assertTrue(text.startswith(cut), (cut, text))
            self.assertTrue(text.startswith("用法：axsetup.exe [/S] [/L<日志文件>] /R | /K | "
                                            "/U[<目录>]\n"), text)
            for listed in ("/R\t注册 axsetup.ini ", "/U<目录>\t", "/S\t", "/?\t", "3010\t", "1618\t"):
                self.assertIn("\n" + listed, text, args)
        # Silent, it shows nothing and still does nothing else; /help is /H with a bad value.
        code, run = self.w.run('"%s" /S /? /R' % PROGRAM)
        self.assertEqual((code, run.boxes(), run.children()), (0, [], []))
        run = self.w.start('"%s" /help' % PROGRAM)
        self.w.click(APP_ERROR, IDOK)
        self.assertEqual(run.wait(), 1)
        self.assertRegex(run.boxes()[0], r"\n'elp' is not a valid integer value\.\r\n$")

    def test_the_version_resource_carries_the_version_and_the_licence(self):
        with open(EXE, "rb") as f:
            image = f.read()
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(axsetup VERSION (\d+)\.(\d+)\.(\d+)", f.read()).groups()
        for value in ("Copyright (c) 2027 the axsetup authors; MIT License",
                      ".".join(version) + ".0", ".".join(version)):
            self.assertIn(value.encode("utf-16-le") + b"\0\0", image, value)
        # VS_FIXEDFILEINFO: its signature, then the struct version, then the file version.
        fixed = image.index(struct.pack("<I", 0xFEEF04BD))
        ms, ls = struct.unpack_from("<II", image, fixed + 8)
        self.assertEqual((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF),
                         tuple(int(v) for v in version) + (0,))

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
