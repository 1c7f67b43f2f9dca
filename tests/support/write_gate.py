"""The test's side of the write gate (write_gate.cpp) for Python tests.

    gate = write_gate.WriteGate(module, "Rez.rez")
    env = gate.environment(os.environ)      # LD_PRELOAD and the gate's folder
    process = subprocess.Popen(..., env=env)
    gate.wait_until_reached(process.poll)   # the first write is held
    ... keys, pings, signals ...
    gate.open()
    gate.remove()                           # or use it as a context manager

One write at a time with the gate closed: gate.let_one_more(process.poll)
is True once the next write is held, False once the program has ended.

A signal during a held write: os.kill(pid, sig), then
wait_until_taken(pid, sig) before gate.open().

TUVRA_WRITE_GATE_LEFT_OPEN=1 in the test's environment leaves the gate open
from the start, to see a gated test fail without it.
"""

import os
import shutil
import tempfile
import time


def left_open():
    return os.environ.get("TUVRA_WRITE_GATE_LEFT_OPEN") == "1"


class WriteGate:
    def __init__(self, module, name, passed=0):
        self.module = module
        self.name = name
        self.passed = passed
        self.folder = tempfile.mkdtemp(prefix="write-gate-")
        # Whoever runs the program (another user too) can see the gate.
        os.chmod(self.folder, 0o755)
        self.closed = os.path.join(self.folder, "closed")
        self.reached_path = os.path.join(self.folder, "reached")
        if not left_open():
            open(self.closed, "w").close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.remove()

    def environment(self, base=None):
        env = dict(os.environ if base is None else base)
        preload = env.get("LD_PRELOAD", "")
        env["LD_PRELOAD"] = f"{preload} {self.module}".strip()
        env["TUVRA_WRITE_GATE"] = self.folder
        env["TUVRA_WRITE_GATE_NAME"] = self.name
        env["TUVRA_WRITE_GATE_PASS"] = str(self.passed)
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
        return env

    def reached(self):
        return os.path.exists(self.reached_path)

    def wait_until_reached(self, ended=lambda: None, bound=60.0):
        """Until the program holds its first gated write; raises if ended()
        returns other than None first, or after bound seconds."""
        deadline = time.monotonic() + bound
        while not self.reached():
            if ended() is not None:
                raise AssertionError("the program ended before its first gated write")
            if time.monotonic() > deadline:
                raise AssertionError(f"no gated write within {bound:.0f} s")
            time.sleep(0.01)

    def let_one_more(self, ended=lambda: None, bound=60.0):
        """Lets one more write through with the gate still closed; True once
        the program holds the next one, False once ended() returns other
        than None first; raises after bound seconds."""
        self.passed += 1
        following = os.path.join(self.folder, "pass.next")
        with open(following, "w") as count:
            count.write(str(self.passed))
        os.rename(following, os.path.join(self.folder, "pass"))
        held = os.path.join(self.folder, f"held-{self.passed}")
        deadline = time.monotonic() + bound
        while not os.path.exists(held):
            if ended() is not None:
                return False
            if time.monotonic() > deadline:
                raise AssertionError(f"neither held again nor ended within {bound:.0f} s")
            time.sleep(0.001)
        return True

    def open(self):
        try:
            os.unlink(self.closed)
        except FileNotFoundError:
            pass

    def remove(self):
        self.open()
        shutil.rmtree(self.folder, ignore_errors=True)


def signal_pending(pid, signum):
    """Whether a signal sent to the process waits still for a thread to take it."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("ShdPnd:"):
                    return (int(line.split()[1], 16) >> (signum - 1)) & 1 == 1
    except FileNotFoundError:
        pass
    return False


def wait_until_taken(pid, signum, bound=60.0):
    """Until the process has taken the signal (its handler has run or runs
    now): a gate opened after it finds the signal already there."""
    deadline = time.monotonic() + bound
    while signal_pending(pid, signum):
        if time.monotonic() > deadline:
            raise AssertionError(f"signal {signum} still pending after {bound:.0f} s")
        time.sleep(0.001)
