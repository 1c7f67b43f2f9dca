"""An Xvfb display of the test's own, on a free display number, and xdotool on it."""

import os
import select
import subprocess
import time


class Display:
    """Xvfb on a free display; `bound` seconds for its start and for each xdotool call."""

    def __init__(self, bound):
        self.bound = bound

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            # -noreset: when a start's last client leaves, the server would
            # reset and drop the next start's connection while it is made.
            ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + self.bound
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.endswith(b"\n"):
            self.server.kill()
            self.server.wait()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait(self.bound)

    def xdotool(self, *arguments):
        """Its output words; none where it did not end within the bound."""
        env = dict(os.environ, DISPLAY=self.name)
        try:
            return subprocess.run(["xdotool", *arguments], env=env, capture_output=True, text=True,
                                  timeout=self.bound).stdout.split()
        except subprocess.TimeoutExpired:
            return []
