"""The uninstall as deployment tools run it, under Wine: silent (/S, no box at all), with the
exit codes they read, and with a log (/L) that says what was done."""

import os
import re
import unittest

from harness import (CP1252, CP936, EXIT_DECLINED, EXIT_FAILED, IDNO, QUESTION, TESTS_KEY,
                     WineTestCase, poll, to_unix)

PROGRAMS = r"C:\unattended shell\Programs"
DESKTOP = r"C:\unattended shell\Desktop"
SETTINGS = ("[RegActiveX]\nAX1=a.ocx\n\n"
            "[UnInstall]\nProgramMenuDir=Demo Tools\nDeskTop=Demo\n")
RUNNER = r"C:\unattended runner\axsetup.exe"  # run from outside the directory it removes
LOGS = r"C:\unattended logs"
STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ")
# The log's last line: the exit code and what it means.
REMOVED = "exit code 0: removed"
DECLINED = "exit code 1602: the user answered No; nothing was changed"
STAYS = "exit code 1603: something stays; the lines above say what"
FAILURE = "exit code 1: an unexpected failure; nothing was done"


def first_line(command_line):
    """The log's first line for a run of command_line: the version, the Windows that ntdll
    reports (Wine's), the session and its station, the rights (Wine's prefix runs elevated),
    then the command line."""
    return re.compile(r"^axsetup \d+\.\d+\.\d+, Windows \d+\.\d+ build \d+, session \d+, "
                      r"window station WinSta0 visible, elevated; command line: %s$"
                      % re.escape(command_line))


def log_lines(win_path):
    """The log's lines without their time stamps; each must be one UTF-8 line ending in CRLF
    and starting with the local date and time."""
    with open(to_unix(win_path), "rb") as f:
        data = f.read()
    text = data.decode("utf-8")  # fails on anything that is not UTF-8
    assert text.endswith("\r\n"), repr(text[-80:])
    lines = text[:-2].split("\r\n")
    for line in lines:
        assert "\n" not in line and "\r" not in line, repr(line)
        assert STAMP.match(line), repr(line)
    return [STAMP.sub("", line, count=1) for line in lines]


class Unattended(WineTestCase):
    def setUp(self):
        self.w.reg_delete_key(TESTS_KEY)
        self.w.install(RUNNER.rsplit("\\", 1)[0])
        os.makedirs(to_unix(LOGS), exist_ok=True)

    def silent_run(self, command_line, lang=CP936, cwd="C:\\"):
        """Runs a command line that must show no box to its end; returns (exit code, Run). A box
        fails the test at once: nobody would answer it."""
        run = self.w.start(command_line, lang, cwd)
        poll("the end of %s or a box" % command_line,
             lambda: run.proc.poll() is not None or run.boxes(), timeout=120)
        self.assertEqual(run.boxes(), [], command_line)
        return run.wait(), run

    def full_install(self, win_dir):
        """An installation with a registered control, a menu folder and a desktop shortcut."""
        self.w.set_shell_folders(Programs=PROGRAMS, Desktop=DESKTOP)
        unix = self.w.install(win_dir, SETTINGS, controls=["a.ocx"],
                              files=["readme.txt", "data.bin"])
        os.chmod(os.path.join(unix, "data.bin"), 0o444)  # read-only under Wine
        for name in (PROGRAMS + r"\Demo Tools\Demo.lnk", DESKTOP + r"\Demo.lnk"):
            path = to_unix(name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()
        code, _ = self.w.run('"%s\\axsetup.exe" /R' % win_dir)
        self.assertEqual(code, 0)
        poll("registration", lambda: self.w.registered() == [win_dir + r"\a.ocx"])
        return unix

    def fresh_log(self, name):
        return self.w.fresh_file(LOGS + "\\" + name)

    def test_a_silent_uninstall_has_removed_everything_when_it_ends(self):
        win_dir = r"C:\unattended app"
        unix = self.full_install(win_dir)
        code, run = self.silent_run('"%s" /S /U"%s"' % (RUNNER, win_dir))
        # At the exit of the process the test started, not some time later.
        self.assertEqual(code, 0)
        self.assertFalse(os.path.exists(unix))
        self.assertFalse(os.path.exists(to_unix(PROGRAMS + r"\Demo Tools")))
        self.assertFalse(os.path.exists(to_unix(DESKTOP + r"\Demo.lnk")))
        self.assertEqual(self.w.registered(), [])
        self.assertEqual(run.children(),
                         ['"C:\\windows\\system32\\RegSvr32.exe" /u /s "%s\\a.ocx"' % win_dir])

    def test_a_silent_bare_uninstall_has_removed_everything_when_the_caller_sees_it_end(self):
        # As a deployment tool runs the installation's quiet uninstall line: the process it
        # starts ends with the uninstall, after the copy did the work.
        win_dir = r"C:\unattended bare"
        unix = self.full_install(win_dir)
        log = self.fresh_log("bare.log")
        code, run = self.silent_run('"%s\\axsetup.exe" /S "/L%s" /U' % (win_dir, log))
        self.assertEqual(code, 0)
        self.assertFalse(os.path.exists(unix))
        self.assertFalse(os.path.exists(to_unix(PROGRAMS + r"\Demo Tools")))
        self.assertFalse(os.path.exists(to_unix(DESKTOP + r"\Demo.lnk")))
        self.assertEqual(self.w.registered(), [])
        copy_line = run.children()[0]
        self.assertTrue(copy_line.endswith('" /S /L"%s" /U"%s"' % (log, win_dir)), copy_line)
        # The waiting program and its copy wrote one log, each its command line and exit code.
        lines = log_lines(log)
        self.assertRegex(lines[0], first_line('"%s\\axsetup.exe" /S "/L%s" /U' % (win_dir, log)))
        firsts = [l for l in lines if l.startswith("axsetup ")]
        self.assertEqual(len(firsts), 2, lines)
        self.assertTrue(firsts[1].endswith('" /S /L"%s" /U"%s"' % (log, win_dir)), firsts[1])
        self.assertEqual(lines.count(REMOVED), 2, lines)
        self.assertEqual(lines[-1], REMOVED)
        self.assertIn("deleted %s\\readme.txt" % win_dir, lines)

    def test_answered_no_ends_with_1602_changes_nothing_and_logs_the_answer(self):
        win_dir = r"C:\unattended keep"
        unix = self.full_install(win_dir)
        before = sorted(os.listdir(unix))
        log = self.fresh_log("no.log")
        run = self.w.start('"%s" "/L%s" /U"%s"' % (RUNNER, log, win_dir))
        self.w.click(QUESTION, IDNO, exit_ms=60000)
        self.assertEqual(run.wait(), EXIT_DECLINED)
        self.assertEqual(sorted(os.listdir(unix)), before)
        self.assertEqual(self.w.registered(), [win_dir + r"\a.ocx"])
        self.assertTrue(os.path.exists(to_unix(PROGRAMS + r"\Demo Tools\Demo.lnk")))
        self.assertTrue(os.path.exists(to_unix(DESKTOP + r"\Demo.lnk")))
        self.assertEqual(run.children(), [])
        lines = log_lines(log)
        self.assertEqual(len(lines), 5, lines)
        self.assertRegex(lines[0], first_line('"%s" "/L%s" /U"%s"' % (RUNNER, log, win_dir)))
        # Named after the directory's volume serial and file number.
        self.assertRegex(lines[1], r"^exclusion Global\\axsetup-uninstall-[0-9A-F]{8}_3A"
                         r"[0-9A-F]{16} taken for %s$" % re.escape(win_dir))
        # and the name a relocated copy of an earlier uninstall would hold, looked at too.
        self.assertRegex(lines[2], r"^exclusion Global\\axsetup-copy-[0-9A-F]{8}_3A"
                         r"[0-9A-F]{16} taken for %s$" % re.escape(win_dir))
        self.assertEqual(lines[3:], ["question: 是否卸载 %s 中的所有内容？ answer: no" % win_dir,
                                     DECLINED])

    def test_a_silent_bare_uninstall_without_a_settings_file_does_nothing_and_ends_with_1603(self):
        win_dir = r"C:\unattended bare"
        unix = self.w.install(win_dir, files=["a.txt"])
        log = self.fresh_log("bare.log")
        code, run = self.silent_run('"%s\\axsetup.exe" /S "/L%s" /U' % (win_dir, log))
        self.assertEqual(code, EXIT_FAILED)
        self.assertEqual(run.children(), [])
        self.assertEqual(sorted(os.listdir(unix)), ["a.txt", "axsetup.exe"])
        lines = log_lines(log)
        self.assertRegex(lines[0], first_line('"%s\\axsetup.exe" /S "/L%s" /U' % (win_dir, log)))
        self.assertEqual(lines[-1], STAYS)

    def test_a_silent_uninstall_of_a_drive_root_is_refused_with_1603(self):
        sentinel = to_unix(r"C:\unattended sentinel.txt")
        open(sentinel, "w").close()
        log = self.fresh_log("root.log")
        code, _ = self.silent_run('"%s" /S "/L%s" /UC:\\' % (RUNNER, log))
        self.assertEqual(code, EXIT_FAILED)
        self.assertTrue(os.path.exists(sentinel))
        self.assertTrue(os.path.exists(to_unix(RUNNER)))
        self.assertIn("refused C:\\: a volume root, or it cannot be opened", log_lines(log))

    def test_a_silent_bad_integer_ends_with_1_and_no_report(self):
        log = self.fresh_log("failure.log")
        code, run = self.silent_run('"%s" /S "/L%s" /Hxyz /R' % (RUNNER, log))
        self.assertEqual(code, 1)
        self.assertEqual(run.children(), [])
        lines = log_lines(log)
        self.assertEqual(len(lines), 3, lines)
        self.assertRegex(lines[1], r"^unexpected failure: Exception EConvertError in module "
                         r"axsetup\.exe at [0-9A-F]{8}\. 'xyz' is not a valid integer value\.$")
        self.assertEqual(lines[2], FAILURE)

    def test_the_log_names_the_files_deleted_in_utf8(self):
        # The log's path is relative to the current directory; the purge leaves that directory,
        # and every line still goes to the one file.
        for lang, win_dir in ((CP936, "C:\\卸载 日志"), (CP1252, "C:\\卸载 café")):
            unix = self.w.install(win_dir, files=["说明.txt", "b.txt"])
            log = self.fresh_log("卸载 %s.txt" % lang)
            code, _ = self.silent_run('"%s" /S "/L%s" /U"%s"' % (RUNNER, log.rsplit("\\", 1)[1],
                                                                win_dir), lang, cwd=LOGS)
            self.assertEqual(code, 0, lang)
            self.assertFalse(os.path.exists(unix), lang)
            lines = log_lines(log)
            self.assertRegex(lines[0], first_line('"%s" /S "/L%s" /U"%s"'
                                                  % (RUNNER, log.rsplit("\\", 1)[1], win_dir)), lang)
            self.assertEqual(lines[3], "question: 是否卸载 %s 中的所有内容？ answer: yes (silent)"
                             % win_dir, lang)
            self.assertEqual(sorted(l for l in lines if l.startswith("deleted ")),
                             ["deleted %s\\%s" % (win_dir, name)
                              for name in ("axsetup.exe", "b.txt", "说明.txt")], lang)
            self.assertEqual(lines[-2:], ["removed directory " + win_dir, REMOVED], lang)

    def test_several_processes_append_whole_lines_to_one_log(self):
        names = ["file%04d.txt" % i for i in range(300)]
        dirs = [r"C:\unattended many %d" % k for k in range(3)]
        for win_dir in dirs:
            self.w.install(win_dir, files=names)
        log = self.fresh_log("shared.log")
        runs = [self.w.start('"%s" /S "/L%s" /U"%s"' % (RUNNER, log, d)) for d in dirs]
        self.assertEqual([run.wait() for run in runs], [0] * len(dirs))
        lines = log_lines(log)
        for win_dir in dirs:
            self.assertFalse(os.path.exists(to_unix(win_dir)))
            mine = [l for l in lines if l.startswith("deleted %s\\" % win_dir)]
            self.assertEqual(sorted(mine), sorted("deleted %s\\%s" % (win_dir, n)
                                                  for n in names + ["axsetup.exe"]))
        self.assertEqual(len(lines), len(dirs) * (len(names) + 8))
        self.assertEqual(lines.count(REMOVED), len(dirs))

    def test_a_log_that_cannot_be_written_leaves_the_run_as_it_is(self):
        held = self.fresh_log("held.log")
        open(to_unix(held), "w").close()
        holder = self.w.hold(held)
        try:
            for log in (held, r"C:\unattended no such dir\x.log"):
                win_dir = r"C:\unattended unlogged"
                unix = self.w.install(win_dir, files=["a.txt"])
                code, _ = self.silent_run('"%s" /S "/L%s" /U"%s"' % (RUNNER, log, win_dir))
                self.assertEqual(code, 0, log)
                self.assertFalse(os.path.exists(unix), log)
        finally:
            holder.release()
        self.assertEqual(os.path.getsize(to_unix(held)), 0)
        self.assertFalse(os.path.exists(to_unix(r"C:\unattended no such dir")))

    def test_a_log_through_a_link_or_a_second_name_leaves_both_files_as_they_were(self):
        # The log's folder may be one where others can make names first; the uninstall may
        # run elevated. What the name leads to is somebody else's file, or none yet.
        victims = to_unix(r"C:\unattended victims")
        os.makedirs(victims, exist_ok=True)
        for kind, make, there in (("symbolic", os.symlink, True), ("hard", os.link, True),
                                  ("dangling", os.symlink, False)):
            with self.subTest(kind):
                target = os.path.join(victims, kind + ".txt")
                with open(target, "wb") as f:
                    f.write(b"theirs\r\n")
                log = self.fresh_log(kind + ".log")
                make(target, to_unix(log))
                if not there:
                    os.remove(target)
                win_dir = r"C:\unattended linked"
                unix = self.w.install(win_dir, files=["readme.txt"])
                code, run = self.silent_run('"%s" /S /L"%s" /U"%s"' % (RUNNER, log, win_dir))
                self.assertEqual(code, 0)
                self.assertFalse(os.path.exists(unix))
                if there:
                    with open(target, "rb") as f:
                        self.assertEqual(f.read(), b"theirs\r\n")
                else:
                    self.assertFalse(os.path.exists(target))
                if kind == "hard":
                    self.assertTrue(os.path.samefile(to_unix(log), target))
                else:
                    self.assertEqual(os.readlink(to_unix(log)), target)
                os.remove(to_unix(log))

    def test_a_log_locked_by_another_process_does_not_hold_the_uninstall_up(self):
        # Any user who can read the log can take the lock its writers take turns by; each line
        # used to wait 5 s for it.
        log = self.fresh_log("locked.log")
        with open(to_unix(log), "wb") as f:
            f.write(b"")
        win_dir = r"C:\unattended locked"
        unix = self.w.install(win_dir, SETTINGS, files=["f%d.txt" % i for i in range(20)])
        holder = self.w.lock(log)
        try:
            run = self.w.start('"%s\\axsetup.exe" /S /L"%s" /U' % (win_dir, log))
            # Well past what two waits of a moment take on a loaded machine, well short of the
            # 5 s wait for each of its nearly 40 lines.
            self.assertEqual(run.wait(timeout=90), 0)
        finally:
            holder.release()
        self.assertFalse(os.path.exists(unix))
        lines = log_lines(log)
        self.assertIn(REMOVED, lines)
        deleted = [l for l in lines if l.startswith("deleted %s\\" % win_dir)]
        self.assertEqual(len(deleted), 21, lines)


if __name__ == "__main__":
    unittest.main()
