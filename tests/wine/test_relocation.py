"""The relocated copy under Wine: made in the Windows temporary directory (every process in a
prefix runs elevated), queued for removal at the next restart, waited for by the bare /U, and
earlier copies collected by the next relocation while everything else in either temporary
directory stays: in the Windows one, where every user may add folders, only directories that
restart entries name are looked at, and nothing planted there is ever opened.

What Wine cannot show: the copy's directory is made with an access list that lets only SYSTEM
and Administrators in, and Wine keeps no access lists (the unit tests show which list is asked
for). Wine reports an entry's last-write time as its creation time, so setting that time makes
a planted directory as old as a test needs."""

import os
import re
import shutil
import signal
import time
import unittest

from harness import (DRIVE_C, EXE, EXIT_DECLINED, IDNO, IDYES, PREFIX, QUESTION, WineTestCase, poll,
                     question, to_unix)
from test_interrupted import prefix_processes


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)


def age(unix_path, seconds=120):
    """Makes an entry older than a relocation's minute, as the program reads its age."""
    then = time.time() - seconds
    os.utime(unix_path, (then, then))


def plant(unix_dir, name, inside):
    """A directory with files of the given contents (name -> bytes; a name ending in / is a
    sub-directory), or a plain file when inside is None; aged."""
    path = os.path.join(unix_dir, name)
    if inside is None:
        with open(path, "w") as f:
            f.write(name)
        age(path)
        return path
    os.makedirs(path)
    for entry, content in inside.items():
        if entry.endswith("/"):
            os.makedirs(os.path.join(path, entry))
        else:
            with open(os.path.join(path, entry), "wb") as f:
                f.write(content)
    age(path)
    return path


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
        cls.temp = cls.w.system_temp_dir()  # where the elevated copy goes
        cls.temp_unix = to_unix(cls.temp)
        cls.user_temp = cls.w.temp_dir()
        cls.user_temp_unix = to_unix(cls.user_temp)
        with open(EXE, "rb") as f:
            cls.own = f.read()

    def copy_of(self, run, base="axsetup"):
        """The relocated copy that a bare /U started, from its command line. The trace may also
        show what Wine starts for itself in a fresh session."""
        lead = '"%s\\%s-' % (self.temp, base)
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
        self.assertEqual(self.w.click(QUESTION, IDYES), question(win_dir))
        self.assertEqual(first.wait(), 0)
        self.assertEqual(first.boxes(), [question(win_dir)])
        self.assertFalse(os.path.exists(unix))

        copy = self.copy_of(first)
        directory = copy.rsplit("\\", 1)[0]
        self.assertEqual(directory.rsplit("\\", 1)[0], self.temp)
        # The queue is the prefix's: only this run's entries, in order, are this test's. They
        # name the directory, the waiting program's file under a fresh name, and the directory
        # again: no fixed name, which a link in the directory's place could aim elsewhere.
        pending = self.w.pending_removals()
        self.assertIn(("\\??\\" + directory, ""), pending)
        at = pending.index(("\\??\\" + directory, ""))
        ours = pending[at:at + 3]
        self.assertEqual(ours[0], ours[2])
        fresh = ours[1][0]
        self.assertEqual(ours[1][1], "")
        self.assertRegex(fresh, r"^\\\?\?\\" + re.escape(directory) + r"\\[0-9A-F]{32}$")
        for source, _ in pending:
            self.assertNotRegex(source.lower(), r"\\(axsetup\.exe|waiting-axsetup\.exe|result)$")
        # The copy and its outcome went once it ended; the waiting program's file waits.
        name = fresh.rsplit("\\", 1)[1]
        self.assertEqual(os.listdir(to_unix(directory)), [name])
        with open(os.path.join(to_unix(directory), name), "rb") as f:
            self.assertEqual(f.read(), self.own)

        self.restart()
        self.assertEqual(set(os.listdir(self.temp_unix)) - temp_before, set())
        self.assertNotIn(ours[1], self.w.pending_removals())

    def test_earlier_copies_are_collected_and_everything_else_kept(self):
        # An uninstall answered No settles its own directory once its copy has ended: emptied,
        # and left for its restart entries.
        first_app, second_app = r"C:\reloc first", r"C:\reloc second"
        self.w.install(first_app, "[RegActiveX]\n")
        self.w.install(second_app, "[RegActiveX]\n")
        ended = self.w.start('"%s\\axsetup.exe" /U' % first_app)
        self.w.click(QUESTION, IDNO)
        self.assertEqual(ended.wait(), EXIT_DECLINED)
        left = to_unix(self.copy_of(ended))
        self.assertEqual(os.listdir(os.path.dirname(left)), [])
        asking = self.w.start('"%s\\axsetup.exe" /U' % first_app)
        poll("the open question", lambda: asking.boxes())
        running = to_unix(self.copy_of(asking))

        # Planted as if by earlier relocations or by someone else, in both temporary
        # directories: name -> files inside, or None for a plain file. In the Windows one,
        # where every user may add folders, none of them is opened: no restart entry names
        # them.
        own, other = self.own, self.own[:-1] + b"x"
        collected = {"axsetup-0BADF00D": {"axsetup.exe": own},
                     "AXSETUP-0badf00e": {"Axsetup.EXE": own, "waiting-axsetup.exe": own},
                     "axsetup-0BADF00F": {"axsetup.exe": own, "result": b"3010"}}
        kept = {
            "axsetup-1BADF00D": {"axsetup.exe": own, "notes.txt": b"mine"},
            "axsetup-2BADF00D": {"axsetup.exe": own, "sub/": None},
            "axsetup-3BADF00D": {"other.exe": own},
            "axsetup-4BADF00": {"axsetup.exe": own},
            "other-5BADF00D": {"axsetup.exe": own},
            "axsetup-7BADF00D": {"axsetup.exe": other},  # another version: its restart entry
            "axsetup-8BADF00D": {"axsetup.exe": own, "waiting-axsetup.exe": other},
            "axsetup-ABADF00D": {"result": b"mine"},
            "axsetup.exe": None,
            "axsetup-6BADF00D": None,
        }
        for temp in (self.temp_unix, self.user_temp_unix):
            for name, inside in {**collected, **kept}.items():
                self.addCleanup(remove, os.path.join(temp, name))
                plant(temp, name, inside)
        # Made just now, as by a relocation that has not started its copy yet.
        young = os.path.join(self.user_temp_unix, "axsetup-9BADF00D")
        self.addCleanup(remove, young)
        os.makedirs(young)
        shutil.copy(EXE, os.path.join(young, "axsetup.exe"))
        stays = {self.temp_unix: list(kept) + list(collected),
                 self.user_temp_unix: list(kept) + ["axsetup-9BADF00D"]}
        before = {temp: snapshot(temp, names) for temp, names in stays.items()}

        # One relocation meets them all while the first question is still open.
        latest = self.w.start('"%s\\axsetup.exe" /U' % second_app)
        poll("the second question", lambda: latest.boxes())
        new = to_unix(self.copy_of(latest))
        for name in collected:
            self.assertFalse(os.path.exists(os.path.join(self.user_temp_unix, name)), name)
        for temp, names in stays.items():
            self.assertEqual(snapshot(temp, names), before[temp])
        self.assertEqual(os.listdir(os.path.dirname(running)), [os.path.basename(running)])
        self.assertTrue(os.path.isfile(new))

        # Both questions answered No: nothing was told and nothing else asked.
        shown = [self.w.click(QUESTION, IDNO) for _ in range(2)]
        self.assertEqual(sorted(shown), [question(first_app), question(second_app)])
        self.assertEqual(asking.wait(), EXIT_DECLINED)
        self.assertEqual(latest.wait(), EXIT_DECLINED)
        self.assertEqual(asking.boxes(), [question(first_app)])
        self.assertEqual(latest.boxes(), [question(second_app)])

    def test_a_thousand_folders_planted_in_the_windows_temporary_directory_are_never_opened(self):
        win_dir = r"C:\reloc planted"
        log = r"C:\reloc planted log\u.log"
        shutil.rmtree(to_unix(r"C:\reloc planted log"), True)
        os.makedirs(to_unix(r"C:\reloc planted log"))
        self.w.install(win_dir, "[RegActiveX]\n")
        names = ["axsetup-%08X" % (0xA0000000 + i) for i in range(1000)]
        for name in names:
            self.addCleanup(remove, os.path.join(self.temp_unix, name))
            plant(self.temp_unix, name, {})
        holder = os.path.join(self.temp_unix, names[500], "axsetup.exe")
        shutil.copy(EXE, holder)
        age(os.path.dirname(holder))
        run = self.w.start('"%s\\axsetup.exe" /L"%s" /U' % (win_dir, log))
        self.w.click(QUESTION, IDNO)
        self.assertEqual(run.wait(), EXIT_DECLINED)
        with open(to_unix(log), "rb") as f:
            text = f.read().decode("utf-8")
        for name in names:
            self.assertNotIn(name.lower(), text.lower())
        for name in names:
            self.assertTrue(os.path.isdir(os.path.join(self.temp_unix, name)), name)
        with open(holder, "rb") as f:
            self.assertEqual(f.read(), self.own)

    def test_a_copy_left_by_a_waiting_program_killed_early_is_collected_through_its_entry(self):
        # Killed before the copy ended, the waiting program settles nothing, and its copy, bound
        # to it, ends with it at its question: the copy stays under its name, in a directory
        # its restart entry names.
        win_dir = r"C:\reloc killed"
        self.w.install(win_dir, "[RegActiveX]\n")
        exe = (win_dir + "\\axsetup.exe").encode()
        self.w.keep_server()  # nothing runs once the copy has ended with it
        run = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        poll("the question", lambda: run.boxes())
        directory = self.copy_of(run).rsplit("\\", 1)[0]
        pid = poll("the waiting program", lambda: next(
            (p for p, line in prefix_processes()
             if exe in line and b"axsetup-" not in line and b"wintool" not in line), None))
        os.kill(pid, signal.SIGKILL)
        poll("the killed process's end", lambda: not os.path.exists("/proc/%d" % pid))
        poll("the copy's end", lambda: not any(
            directory.encode() in line for _, line in prefix_processes()))
        unix = to_unix(directory)
        self.assertEqual(sorted(os.listdir(unix)), ["axsetup.exe"])  # killed before its result
        self.assertIn(("\\??\\" + directory, ""), self.w.pending_removals())
        age(unix)

        again = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        self.w.click(QUESTION, IDNO)
        self.assertEqual(again.wait(), EXIT_DECLINED)
        self.assertEqual(os.listdir(unix), [])  # collected; it stays for its entry

    def test_no_restart_entry_outlives_the_directory_it_names(self):
        # Removed, a collected copy's directory would leave its name in <Windows>\Temp free for
        # anyone to make again, as a link that the restart's deletions follow.
        win_dir = r"C:\reloc entries"
        self.w.install(win_dir, "[RegActiveX]\n")
        self.restart()  # an empty queue: every entry below is this test's
        first = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        self.w.click(QUESTION, IDNO)
        self.assertEqual(first.wait(), EXIT_DECLINED)
        copy = self.copy_of(first)
        directory = copy.rsplit("\\", 1)[0]
        age(to_unix(directory))
        pending = self.w.pending_removals()
        self.assertIn(("\\??\\" + directory, ""), pending)

        second = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        self.w.click(QUESTION, IDNO)
        self.assertEqual(second.wait(), EXIT_DECLINED)
        self.assertFalse(os.path.exists(to_unix(copy)))  # gone once it ended
        pending = self.w.pending_removals()
        named = [source[4:] for source, _ in pending if source.startswith("\\??\\")]
        self.assertTrue(any(path.lower() == directory.lower() for path in named), pending)
        for path in named:
            self.assertTrue(path.lower().startswith(self.temp.lower() + "\\axsetup-"), path)
            # The relocation directory the entry names, or lies in, is still there.
            reloc = path[:len(self.temp) + 1 + len("axsetup-12345678")]
            self.assertTrue(os.path.isdir(to_unix(reloc)), path)

    def test_after_a_cleanup_a_link_in_the_copys_place_leads_the_restart_nowhere(self):
        # Disk Cleanup removes the copy's directory before the restart, and a user puts a link
        # under its name, to another product's folder that holds files of the names a
        # relocation uses: the restart, which runs as SYSTEM, deletes none of them.
        win_dir = r"C:\reloc cleaned"
        product = r"C:\reloc other product"
        product_unix = to_unix(product)
        self.w.install(win_dir, "[RegActiveX]\n", files=["a.txt"])
        run = self.w.start('"%s\\axsetup.exe" /U' % win_dir)
        self.w.click(QUESTION, IDYES)
        self.assertEqual(run.wait(), 0)
        directory = self.copy_of(run).rsplit("\\", 1)[0]
        self.w.wait_idle()
        unix = to_unix(directory)

        shutil.rmtree(product_unix, True)
        os.makedirs(product_unix)
        self.addCleanup(shutil.rmtree, product_unix, True)
        files = ["axsetup.exe", "waiting-axsetup.exe", "result", "notes.txt"]
        for name in files:
            with open(os.path.join(product_unix, name), "w") as f:
                f.write("the other product's " + name)
        shutil.rmtree(unix)
        os.symlink(product_unix, unix)
        self.addCleanup(lambda: os.path.islink(unix) and os.remove(unix))

        self.restart()
        self.assertEqual(sorted(os.listdir(product_unix)), sorted(files))
        for name in files:
            with open(os.path.join(product_unix, name)) as f:
                self.assertEqual(f.read(), "the other product's " + name)

    def test_a_users_download_named_like_a_copy_survives(self):
        # With the program named setup.exe, a decimal date has the relocation's shape too.
        win_dir = r"C:\reloc setup"
        unix = to_unix(win_dir)
        shutil.rmtree(unix, ignore_errors=True)
        os.makedirs(unix)
        shutil.copy(EXE, os.path.join(unix, "setup.exe"))
        with open(os.path.join(unix, "setup.ini"), "w") as f:
            f.write("[RegActiveX]\r\n")
        download = os.path.join(self.user_temp_unix, "setup-20240115")
        earlier = os.path.join(self.user_temp_unix, "setup-0BADF00D")
        for path in (download, earlier):
            self.addCleanup(remove, path)
        plant(self.user_temp_unix, "setup-20240115", {"setup.exe": b"MZ someone's own setup"})
        plant(self.user_temp_unix, "setup-0BADF00D", {"setup.exe": self.own})

        run = self.w.start('"%s\\setup.exe" /U' % win_dir)
        self.assertEqual(self.w.click(QUESTION, IDNO), question(win_dir))
        self.assertEqual(run.wait(), EXIT_DECLINED)
        self.copy_of(run, "setup")
        self.assertFalse(os.path.exists(earlier))  # the collection ran
        with open(os.path.join(download, "setup.exe"), "rb") as f:
            self.assertEqual(f.read(), b"MZ someone's own setup")
        self.assertEqual(sorted(os.listdir(unix)), ["setup.exe", "setup.ini"])

    def test_two_bare_uninstalls_started_together_both_ask(self):
        apps = [r"C:\reloc both %d" % i for i in range(2)]
        for app in apps:
            self.w.install(app, "[RegActiveX]\n", files=["a.txt"])
        runs = [self.w.start('"%s\\axsetup.exe" /U' % app) for app in apps]
        shown = [self.w.click(QUESTION, IDNO) for _ in apps]
        self.assertEqual(sorted(shown), sorted(question(app) for app in apps))
        for app, run in zip(apps, runs):
            self.assertEqual(run.wait(), EXIT_DECLINED)
            self.assertEqual(run.boxes(), [question(app)])
            self.assertEqual(sorted(os.listdir(to_unix(app))), ["a.txt", "axsetup.exe", "axsetup.ini"])


if __name__ == "__main__":
    unittest.main()
