"""An Xvfb display of the caller's own, for the end-to-end tests, the demo and the benchmark."""

import os
import select
import subprocess

START_TIMEOUT = 30


class Display:
    """Starts Xvfb on a free display number, which it reports through -displayfd."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        # Xvfb writes the number once it is ready; a server that hangs must not hang the caller.
        with os.fdopen(read_end) as f:
            ready, _, _ = select.select([f], [], [], START_TIMEOUT)
            number = f.readline().strip() if ready else ""
        if not number:
            self.proc.kill()
            self.proc.wait(timeout=10)
            raise RuntimeError("Xvfb did not report a display within %d s" % START_TIMEOUT)
        self.name = ":" + number

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(timeout=10)
