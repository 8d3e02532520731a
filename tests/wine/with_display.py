"""Runs a command with an Xvfb display of its own in DISPLAY; exits with the command's code."""

import os
import subprocess
import sys

from display import Display

if __name__ == "__main__":
    display = Display()
    try:
        code = subprocess.run(sys.argv[1:], env=dict(os.environ, DISPLAY=display.name)).returncode
    finally:
        display.close()
    sys.exit(code)
