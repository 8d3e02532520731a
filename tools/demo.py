"""The demo's story, told step by step; see tools/demo."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine"))

from harness import (CP936, IDYES, QUESTION, Display, Wine, poll, to_unix)  # noqa: E402

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures",
                      "sample", "axsetup.ini")
SCREENSHOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs",
                          "uninstall-question.png")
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


def main():
    display = Display()
    w = Wine(display)
    try:
        step("Installing the sample into " + INSTALL)
        with open(SAMPLE, encoding="utf-8") as f:
            settings = f.read()
        w.install(INSTALL, settings, controls=["sample.ocx"], files=["readme.txt"])
        for name in (PROGRAMS + r"\Sample App\Sample App.lnk", DESKTOP + r"\Sample App.lnk"):
            os.makedirs(os.path.dirname(to_unix(name)), exist_ok=True)
            open(to_unix(name), "w").close()
        w.set_shell_folders(Programs=PROGRAMS, Desktop=DESKTOP)
        w.reg_delete_key(r"HKCU\Software\axsetup-tests")
        print(settings)
        show_tree("installation", INSTALL)
        show_tree("menu folder", PROGRAMS + r"\Sample App")
        show_tree("desktop", DESKTOP)

        control = INSTALL + r"\sample.ocx"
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

        step("axsetup.exe /U  (relocates into the temporary directory and asks)")
        first = w.start('"%s\\axsetup.exe" /U' % INSTALL, CP936)
        print("  exit code of the installed program: %d" % first.wait())
        for line in first.children():
            print("  started: " + line)
        poll("the question", lambda: first.boxes())
        os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
        # The display is empty but for the box: trimming the background leaves the box alone.
        subprocess.run(["import", "-window", "root", "-trim", "+repage", SCREENSHOT],
                       env=dict(os.environ, DISPLAY=display.name), check=True)
        print("  screenshot of the question: docs/uninstall-question.png")
        shown = w.click(QUESTION, IDYES, exit_ms=60000)
        print("  answered Yes to: " + shown)
        for line in first.children()[1:]:
            print("  started: " + line)

        step("After the uninstall")
        show_registered(w)
        show_tree("installation", INSTALL)
        show_tree("menu folder", PROGRAMS + r"\Sample App")
        show_tree("desktop", DESKTOP)
        copy = first.children()[0].split('"')[1]
        show_tree("relocated copy", copy.rsplit("\\", 1)[0])
    finally:
        w.close()
        display.close()


if __name__ == "__main__":
    main()
