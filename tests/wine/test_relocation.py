"""The relocated copy under Wine: queued for removal at the next restart, and earlier copies
collected by the next relocation while everything else in the temporary directory stays."""

import os
import shutil
import unittest

from harness import DRIVE_C, IDNO, IDYES, PREFIX, QUESTION, WineTestCase, poll, question, to_unix


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)


def snapshot(unix_dir, names):
    """Each named entry below unix_dir and everything under it: path -> file content or None
    for a directory."""
    found = {}
    for name in names:
        top = os.path.join(unix_dir, name)
        if os.path.isfile(top):
            with open(top, "rb") as f:
                found[name] = f.read()
            continue
        for root, dirs, files in os.walk(top):
            rel = os.path.relpath(root, unix_dir)
            found[rel] = None
            for file in files:
                with open(os.path.join(root, file), "rb") as f:
                    found[os.path.join(rel, file)] = f.read()
    return found


class Relocation(WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.temp = cls.w.temp_dir()
        cls.temp_unix = to_unix(cls.temp)

    def copy_of(self, run):
        """The relocated copy that a bare /U started, from its command line. The trace may also
        show what Wine starts for itself in a fresh session."""
        lead = '"%s\\axsetup-' % self.temp
        lines = poll("the copy's start", lambda: [c for c in run.started() if c.startswith(lead)])
        self.assertEqual(len(lines), 1, run.started())
        return lines[0].split('"')[1]

    def restart(self):
        """Restarts the prefix once nothing runs in it; the restart carries out the queue."""
        self.w.wait_idle()
        self.w.wine(["wineboot", "-r"], timeout=120)
        self.w.wait_idle()
        # The restart must not bring back what keeps the prefix from reaching the Linux side.
        self.assertFalse(os.path.lexists(os.path.join(PREFIX, "dosdevices", "z:")))
        users = os.path.join(DRIVE_C, "users")
        for user in os.listdir(users):
            for name in os.listdir(os.path.join(users, user)):
                self.assertFalse(os.path.islink(os.path.join(users, user, name)), name)

    def test_a_bare_uninstall_queues_its_copy_and_a_restart_removes_it(self):
        win_dir = r"C:\reloc app"
        unix = self.w.install(win_dir, "[RegActiveX]\n", files=["a.txt"])
        temp_before = set(os.listdir(self.temp_unix))
        first = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        self.assertEqual(self.w.click(QUESTION, IDYES, exit_ms=60000), question(win_dir))
        self.assertEqual(first.wait(), 0)
        self.assertEqual(first.boxes(), [question(win_dir)])
        self.assertFalse(os.path.exists(unix))

        copy = self.copy_of(first)
        directory = copy.rsplit("\\", 1)[0]
        self.assertEqual(directory.rsplit("\\", 1)[0], self.temp)
        # The queue is the prefix's: only this run's two entries, in order, are this test's.
        pending = self.w.pending_removals()
        entries = [("\\??\\" + copy, ""), ("\\??\\" + directory, "")]
        self.assertIn(entries[0], pending)
        at = pending.index(entries[0])
        self.assertEqual(pending[at:at + 2], entries)
        self.assertTrue(os.path.isfile(to_unix(copy)))  # until the restart

        self.restart()
        self.assertEqual(set(os.listdir(self.temp_unix)) - temp_before, set())
        self.assertNotIn(entries[0], self.w.pending_removals())

    def test_earlier_copies_are_collected_and_everything_else_kept(self):
        # An uninstall answered No leaves its copy; the next relocation collects it, and its
        # own copy stays running with the question open.
        first_app, second_app = r"C:\reloc first", r"C:\reloc second"
        self.w.install(first_app, "[RegActiveX]\n")
        self.w.install(second_app, "[RegActiveX]\n")
        ended = self.w.start('"%s\\axsetup.exe" /U' % first_app)
        self.w.click(QUESTION, IDNO, exit_ms=60000)
        self.assertEqual(ended.wait(), 0)
        left = to_unix(self.copy_of(ended))
        self.assertTrue(os.path.isfile(left))
        asking = self.w.start('"%s\\axsetup.exe" /U' % first_app)
        self.assertEqual(asking.wait(), 0)
        running = to_unix(self.copy_of(asking))
        self.assertFalse(os.path.exists(os.path.dirname(left)))
        poll("the open question", lambda: asking.boxes())

        # Planted as if by earlier relocations or by someone else: name -> files inside, or
        # None for a plain file directly in the temporary directory.
        collected = {"axsetup-0BADF00D": ["axsetup.exe"], "AXSETUP-0badf00e": ["Axsetup.EXE"]}
        kept = {
            "axsetup-1BADF00D": ["axsetup.exe", "notes.txt"],
            "axsetup-2BADF00D": ["axsetup.exe", "sub/"],
            "axsetup-3BADF00D": ["other.exe"],
            "axsetup-4BADF00": ["axsetup.exe"],
            "other-5BADF00D": ["axsetup.exe"],
            "axsetup.exe": None,
            "axsetup-6BADF00D": None,
        }
        for name, inside in {**collected, **kept}.items():
            path = os.path.join(self.temp_unix, name)
            self.addCleanup(remove, path)
            if inside is None:
                with open(path, "w") as f:
                    f.write(name)
                continue
            os.makedirs(path)
            for entry in inside:
                if entry.endswith("/"):
                    os.makedirs(os.path.join(path, entry))
                else:
                    with open(os.path.join(path, entry), "w") as f:
                        f.write(name + "/" + entry)
        kept_before = snapshot(self.temp_unix, kept)

        # One relocation meets them all; its first process still ends at once.
        latest = self.w.start('"%s\\axsetup.exe" /U' % second_app)
        self.assertEqual(latest.wait(), 0)
        new = to_unix(self.copy_of(latest))
        for name in collected:
            self.assertFalse(os.path.exists(os.path.join(self.temp_unix, name)), name)
        self.assertEqual(snapshot(self.temp_unix, kept), kept_before)
        self.assertEqual(os.listdir(os.path.dirname(running)), [os.path.basename(running)])
        self.assertTrue(os.path.isfile(new))

        # Both questions answered No: nothing was told and nothing else asked.
        shown = [self.w.click(QUESTION, IDNO, exit_ms=60000) for _ in range(2)]
        self.assertEqual(sorted(shown), [question(first_app), question(second_app)])
        self.assertEqual(asking.boxes(), [question(first_app)])
        self.assertEqual(latest.boxes(), [question(second_app)])
        self.assertTrue(os.path.isfile(running))


if __name__ == "__main__":
    unittest.main()
