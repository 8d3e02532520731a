"""The progress window of a long uninstall under Wine, read as a screen reader reads it."""

import os
import subprocess
import threading
import time
import unittest

from harness import (CP936, EXIT_RESTART, IDOK, IDYES, NOTICE, QUESTION, TRACED_BOX_CALL,
                     WineTestCase, decode_trace_string, poll, question)

CAPTIONS_OF_BOXES = (QUESTION, NOTICE)


def text_of(hex_text):
    return "" if hex_text == "-" else bytes.fromhex(hex_text).decode("utf-16-le")


class Watcher:
    """wintool's reading of every visible top-level window, every every_ms, each reading
    stamped with the time it arrived."""

    def __init__(self, w, every_ms=100):
        self.proc = subprocess.Popen(
            ["wine", r"C:\tests\wintool.exe", "windows", "180000", str(every_ms)],
            env=w.env(CP936), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.readings = []  # (time, [(pid, caption, class, bar or None, [texts])])
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        poll("the window watcher", lambda: self.readings, timeout=60)

    def _read(self):
        current = None
        for raw in self.proc.stdout:
            fields = raw.decode("ascii", "replace").split()
            if fields and fields[0] == "at":
                current = []
                with self.lock:
                    self.readings.append((time.monotonic(), current))
            elif fields and fields[0] == "window" and current is not None and len(fields) == 6:
                _, pid, caption, cls, bar, texts = fields
                current.append((int(pid), text_of(caption), text_of(cls),
                                None if bar == "-" else int(bar),
                                [text_of(t) for t in texts.split(",")]))

    def since(self, start):
        with self.lock:
            return [(t, ws) for t, ws in self.readings if t >= start]

    def stop(self):
        self.proc.kill()
        self.proc.wait(timeout=30)
        self.thread.join(timeout=30)
        self.proc.stdout.close()


class Progress(WineTestCase):
    def setUp(self):
        self.watcher = None

    def tearDown(self):
        if self.watcher:
            self.watcher.stop()
        super().tearDown()

    def install(self, win_dir, files):
        return self.w.install(win_dir, "[RegActiveX]\n",
                              files=["f%05d.dat" % i for i in range(files)])

    def watch(self, every_ms=100):
        self.watcher = Watcher(self.w, every_ms)
        return self.watcher

    def question_pid(self, watcher):
        """The process that asks: the relocated copy, which does the uninstall."""
        def pid():
            for _, windows in watcher.since(0):
                for p, caption, _, _, _ in windows:
                    if caption == QUESTION:
                        return p
            return None
        return poll("the question in the watcher's readings", pid)

    def test_a_long_uninstall_shows_its_window_while_the_files_go(self):
        win_dir = r"C:\progress long"
        unix = self.install(win_dir, 20000)
        watcher = self.watch()
        run = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        uninstalling = self.question_pid(watcher)
        yes = time.monotonic()
        self.w.click(QUESTION, IDYES)
        self.assertEqual(run.wait(), 0)
        ended = time.monotonic()
        time.sleep(0.5)  # a reading or more after the end
        readings = watcher.since(yes)

        # The window of the uninstalling process that is neither the question nor a notice.
        def own(windows):
            return [w for w in windows if w[0] == uninstalling and w[1] not in CAPTIONS_OF_BOXES]
        shown = [(t, own(ws)[0]) for t, ws in readings if own(ws)]
        self.assertTrue(shown, "no window of the uninstall appeared")
        self.assertLessEqual(shown[0][0] - yes, 3.0)
        _, caption, cls, _, texts = shown[0][1]
        self.assertEqual((caption, cls), ("卸载进度", "#32770"))
        self.assertEqual(texts[:2], ["正在卸载以下目录中的所有内容：", win_dir])
        # Its bar and the file it names move on while the files go.
        positions = [window[3] for _, window in shown if window[3] is not None]
        self.assertEqual(positions, sorted(positions))
        self.assertGreaterEqual(len(set(positions)), 3, positions)
        files = [window[4][-1] for _, window in shown]
        self.assertGreaterEqual(len(set(f for f in files if f.startswith("f"))), 3, files)
        # Gone at the end, before the process ended.
        self.assertFalse([t for t, ws in readings if own(ws) and t > ended])
        self.assertFalse(os.path.exists(unix))
        self.assertEqual(run.boxes(), [question(win_dir)])

    def test_a_notice_is_owned_by_the_window_which_stays_alive_under_it(self):
        win_dir = r"C:\progress held"
        self.install(win_dir, 3000)
        held = "f01500.dat"
        holder = self.w.hold(win_dir + "\\" + held)
        try:
            watcher = self.watch()
            run = self.w.start('"%s\\axsetup.exe" /U' % win_dir, trace="+relay")
            uninstalling = self.question_pid(watcher)
            self.w.click(QUESTION, IDYES)

            def captions(windows):
                return {w[1] for w in windows if w[0] == uninstalling}
            poll("the notice", lambda: any(NOTICE in captions(ws) for _, ws in watcher.since(0)))
            noticed = time.monotonic()
            time.sleep(1.5)
            # While the notice is up the window answers every reading, and shows where the
            # purge stopped.
            under = [w for _, ws in watcher.since(noticed) if NOTICE in captions(ws)
                     for w in ws if w[0] == uninstalling and w[1] == "卸载进度"]
            self.assertGreaterEqual(len(under), 5)
            self.assertEqual({w[3] is not None for w in under}, {True})
            self.assertEqual(len({w[3] for w in under}), 1)
            self.assertEqual({w[4][-1] for w in under}, {held})
            self.w.click(NOTICE, IDOK)
            self.assertEqual(run.wait(), EXIT_RESTART)
        finally:
            holder.release()
        # The question has no owner; the notice has one: the window.
        owners = [(decode_trace_string(caption), int(owner, 16) != 0)
                  for owner, _, caption, _ in TRACED_BOX_CALL.findall(run.trace())]
        self.assertEqual(owners, [(QUESTION, False), (NOTICE, True)])

    def test_a_silent_uninstall_shows_no_window(self):
        win_dir = r"C:\progress silent"
        unix = self.install(win_dir, 20000)
        watcher = self.watch()
        start = time.monotonic()
        code, run = self.w.run('"%s\\axsetup.exe" /S /U' % win_dir)
        self.assertEqual(code, 0)
        self.assertFalse(os.path.exists(unix))
        readings = watcher.since(start)
        self.assertGreater(len(readings), 10)  # it watched the whole time
        self.assertEqual([ws for _, ws in readings if ws], [])
        self.assertEqual(run.boxes(), [])

    def test_a_short_uninstall_shows_nothing_but_the_question(self):
        win_dir = r"C:\progress short"
        unix = self.install(win_dir, 10)
        watcher = self.watch(every_ms=2)  # often enough to catch a window that flashes
        start = time.monotonic()
        run = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        self.question_pid(watcher)
        self.w.click(QUESTION, IDYES)
        self.assertEqual(run.wait(), 0)
        time.sleep(1.0)  # past the delay, had the uninstall gone on
        seen = {(w[1], w[2]) for _, ws in watcher.since(start) for w in ws}
        self.assertEqual(seen, {(QUESTION, "#32770")})
        self.assertFalse(os.path.exists(unix))
        self.assertEqual(run.boxes(), [question(win_dir)])


if __name__ == "__main__":
    unittest.main()
