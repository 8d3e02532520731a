"""The demo's story, told step by step; see tools/demo."""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine"))

from harness import (CP936, DRIVE_C, EXIT_RESTART, IDOK, IDYES, NOTICE, QUESTION,  # noqa: E402
                     SESSION_MANAGER, Display, Wine, poll, to_unix, utf16_hex)

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SAMPLE = os.path.join(REPO, "tests", "fixtures", "sample", "axsetup.ini")
SCREENSHOT = os.path.join(REPO, "build", "demo", "uninstall-question.png")
DOCS_SCREENSHOT = os.path.join(REPO, "docs", "uninstall-question.png")
PROGRESS_SCREENSHOT = os.path.join(REPO, "build", "demo", "uninstall-progress.png")
DOCS_PROGRESS_SCREENSHOT = os.path.join(REPO, "docs", "uninstall-progress.png")
PROGRESS = "卸载进度"
LARGE = r"C:\Program Files\Large App"
LARGE_FILES = 6000
HELD = "data04000.bin"  # held open by another program: the purge stops at it, for its notice
MARLETT = "/usr/share/wine/fonts/marlett.ttf"
INSTALL = r"C:\Program Files\Sample App"
PROGRAMS = r"C:\users\demo\Start Menu\Programs"
DESKTOP = r"C:\users\demo\Desktop"


def step(text):
    print("\n== " + text, flush=True)


def show_tree(label, win_path):
    unix = to_unix(win_path)
    if not os.path.exists(unix):
        print("  %s: %s is gone" % (label, win_path))
        return
    names = sorted(os.listdir(unix)) if os.path.isdir(unix) else [os.path.basename(unix)]
    print("  %s: %s holds %s" % (label, win_path, ", ".join(names) or "nothing"))


def show_registered(w):
    names = w.registered()
    print("  registered controls: " + (", ".join(names) if names else "none"))


def dress_prefix(w):
    """Makes the demo's boxes look as on a desktop although no window manager runs: an
    unmanaged window gets its frame and caption from Wine itself."""
    w.reg_set(r"HKCU\Software\Wine\X11 Driver", "Managed", "N")
    # Wine draws the caption's close button with Marlett; this Wine looks for its own fonts in
    # /usr/share/fonts, not in /usr/share/wine/fonts where fonts-wine puts them.
    if not os.path.exists(MARLETT):
        raise SystemExit("demo: %s is missing; tools/install-deps installs fonts-wine" % MARLETT)
    shutil.copy(MARLETT, os.path.join(DRIVE_C, "windows", "Fonts"))


def on_display(display, args):
    return subprocess.run(args, env=dict(os.environ, DISPLAY=display.name),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout


def mapped_window(display, caption):
    """The id of a mapped top-level window with this caption, or None."""
    for wid in on_display(display, ["xdotool", "search", "--onlyvisible", "--name", "."]).split():
        name = on_display(display, ["xdotool", "getwindowname", wid]).decode("utf-8", "replace")
        if name.strip() == caption:
            return wid.decode()
    return None


def uniform(ppm):
    """Whether a binary PPM picture is of one colour (or empty)."""
    fields = ppm.split(maxsplit=4)
    if len(fields) < 5 or fields[0] != b"P6":
        return True
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    size = 3 * (2 if maxval > 255 else 1)
    pixels = fields[4]
    return pixels == pixels[:size] * (width * height)


def screenshot(display, caption, path):
    """Saves the box as the user sees it. The trace shows the box before it is drawn, and its
    frame, text and buttons are painted one after another: wait until its window is mapped and
    two captures in a row agree and are not of one colour."""
    last = [None]

    def drawn():
        wid = mapped_window(display, caption)
        if wid is None:
            return None
        shot = on_display(display, ["import", "-window", wid, "ppm:-"])
        previous, last[0] = last[0], shot
        return shot if shot == previous and not uniform(shot) else None

    pixels = poll("the %s box to be drawn" % caption, drawn, timeout=30, interval=0.2)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # -strip drops the time stamps, so that the same box gives the same file.
    subprocess.run(["convert", "ppm:-", "-strip", "png:" + path], input=pixels, check=True,
                   timeout=30)


def main():
    parser = argparse.ArgumentParser(description="Runs the demo under Wine.")
    parser.add_argument("--update-docs", action="store_true",
                        help="also replace docs/uninstall-question.png and "
                        "docs/uninstall-progress.png with the new screenshots")
    args = parser.parse_args()

    display = Display()
    w = Wine(display)
    try:
        dress_prefix(w)

        step("Installing the sample into " + INSTALL)
        with open(SAMPLE, encoding="utf-8") as f:
            settings = f.read()
        w.install(INSTALL, settings, controls=[r"bin\sample.ocx"], files=["readme.txt"])
        for name in (PROGRAMS + r"\Sample App\Sample App.lnk", DESKTOP + r"\Sample App.lnk"):
            os.makedirs(os.path.dirname(to_unix(name)), exist_ok=True)
            open(to_unix(name), "w").close()
        w.set_shell_folders(Programs=PROGRAMS, Desktop=DESKTOP)
        w.reg_delete_key(r"HKCU\Software\axsetup-tests")
        print(settings)
        show_tree("installation", INSTALL)
        show_tree("menu folder", PROGRAMS + r"\Sample App")
        show_tree("desktop", DESKTOP)

        control = INSTALL + r"\bin\sample.ocx"
        step('axsetup.exe /R  (the control records its registration in the registry)')
        code, run = w.run('"%s\\axsetup.exe" /R' % INSTALL)
        for line in run.children():
            print("  started: " + line)
        poll("registration", lambda: w.registered() == [control])
        print("  exit code %d" % code)
        show_registered(w)

        step("axsetup.exe /K")
        code, run = w.run('"%s\\axsetup.exe" /K' % INSTALL)
        for line in run.children():
            print("  started: " + line)
        poll("unregistration", lambda: w.registered() == [])
        print("  exit code %d" % code)
        show_registered(w)

        step("axsetup.exe /R again, so that the uninstall has something to unregister")
        w.run('"%s\\axsetup.exe" /R' % INSTALL)
        poll("registration", lambda: w.registered() == [control])
        show_registered(w)

        step("axsetup.exe /U  (relocates into the temporary directory, asks, and waits)")
        first = w.start('"%s\\axsetup.exe" /U' % INSTALL, CP936)
        poll("the question", lambda: first.boxes())
        for line in first.children():
            print("  started: " + line)
        screenshot(display, QUESTION, SCREENSHOT)
        print("  screenshot of the question: " + os.path.relpath(SCREENSHOT))
        if args.update_docs:
            shutil.copy(SCREENSHOT, DOCS_SCREENSHOT)
            print("  copied to " + os.path.relpath(DOCS_SCREENSHOT))
        shown = w.click(QUESTION, IDYES)
        print("  answered Yes to: " + shown)
        # The installed program ends when its copy has ended, with the uninstall's exit code.
        sample_code = first.wait()
        print("  exit code of the installed program: %d" % sample_code)
        for line in first.children()[1:]:
            print("  started: " + line)

        step("After the uninstall")
        show_registered(w)
        show_tree("installation", INSTALL)
        show_tree("menu folder", PROGRAMS + r"\Sample App")
        show_tree("desktop", DESKTOP)
        copy = first.children()[0].split('"')[1]
        copy_dir = copy.rsplit("\\", 1)[0]
        show_tree("relocated copy", copy_dir)

        if sample_code != 0:
            raise SystemExit("demo: the sample's uninstall ended %d, not 0" % sample_code)

        step("The copy is queued for removal at the next restart")
        print("  %s\\PendingFileRenameOperations, this uninstall's entries:" % SESSION_MANAGER)
        for source, target in w.pending_removals():
            if source.lower().startswith("\\??\\" + copy_dir.lower()):
                print("    %s -> %s" % (source, target or "(deleted)"))
        print("  the next restart deletes them in this order; the next /U collects a copy left over")

        step("A long uninstall: %d files in %s, %s held open by another program"
             % (LARGE_FILES, LARGE, HELD))
        w.install(LARGE, "[RegActiveX]\n", files=["data%05d.bin" % i for i in range(LARGE_FILES)])
        holder = w.hold(LARGE + "\\" + HELD)
        try:
            run = w.start('"%s\\axsetup.exe" /U' % LARGE, CP936)
            w.click(QUESTION, IDYES)
            # The purge waits at the held file for its notice: the window shows where it stopped,
            # the same on every run.
            poll("the in-use notice", lambda: len(run.boxes()) >= 2)
            # Moved aside below the window it covers, as a user would, to show the window whole.
            move = [r"C:\tests\wintool.exe", "move", utf16_hex(NOTICE), "300", "560"]
            poll("the notice to move aside", lambda: w.wine_result(move, CP936)[0] == 0)
            screenshot(display, PROGRESS, PROGRESS_SCREENSHOT)
            print("  screenshot of the progress window: " + os.path.relpath(PROGRESS_SCREENSHOT))
            if args.update_docs:
                shutil.copy(PROGRESS_SCREENSHOT, DOCS_PROGRESS_SCREENSHOT)
                print("  copied to " + os.path.relpath(DOCS_PROGRESS_SCREENSHOT))
            print("  notice: " + w.click(NOTICE, IDOK))
            code = run.wait()
            print("  exit code of the installed program: %d" % code)
        finally:
            holder.release()
        show_tree("installation", LARGE)
        if code == EXIT_RESTART:
            print("  3010 is success: %s was held open, so it and the directory are queued for "
                  "the restart, which the demo now carries out" % HELD)

        step("The restart")
        w.restart()
        for label, win_path in (("installation", LARGE), ("relocated copy", copy_dir)):
            show_tree(label, win_path)
            if os.path.exists(to_unix(win_path)):
                raise SystemExit("demo: the restart left %s" % win_path)
    finally:
        w.close()
        display.close()


if __name__ == "__main__":
    main()
