#!/usr/bin/python3
"""The real program when descriptors or threads run out, on an Xvfb display.

  descriptors  a create, then more than 30 s of rest (Qt's idle pool threads
               would end), then no descriptor left: a second create and a
               release work, since each reopens Rez.rez on the descriptor
               its close frees; the program stays up, the earlier bytes are
               kept, and SIGTERM ends it with 0.
  threads      the same rest, then a pids limit at the program's current
               count (no new thread): a create still writes its file, the
               window still answers, and SIGTERM ends it with 0.
  start        starts under pids limits from 1 to 10: each either shows the
               window, which SIGTERM then ends with 0, or ends with one line
               that names the missing thread; none hangs, none blames the
               display. Then under address-space limits (ulimit -v) from
               100000 to 400000 KiB: the window, or an end with one line.

Needs root for the pids cgroup (v1 or v2); otherwise it says why and exits 77.
With --sanitized (a build under ASan and UBSan) the leak check is off, since
it needs a thread of its own at the end; the descriptors case and the
address-space limits are skipped, since the sanitizers need a descriptor and
terabytes of address space themselves.
Usage: exhaustion_test.py PROGRAM {descriptors|threads|start} [--sanitized]
"""

import os
import resource
import select
import signal
import subprocess
import sys
import tempfile
import time

# The shared modules beside this script, read where they are, no bytecode
# written into the source tree.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
import xvfb_display  # noqa: E402

SKIP = 77
MIB = 1 << 20
REST = 35        # past Qt's 30 s expiry of idle pool threads
BOUND = 20       # what any single step may take on a busy machine
MAIN = "^Тувра v1\\.0\\.$"
SANITIZED = "--sanitized" in sys.argv[3:]
BOX = "^Тувра v\\.1\\.0$"


def skip(reason):
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP)


class PidsGroup:
    """A pids cgroup of our own (v1 or v2), removed when done."""

    def __init__(self):
        self.path = None
        for root in ("/sys/fs/cgroup/pids", "/sys/fs/cgroup/unified", "/sys/fs/cgroup"):
            if not os.path.isdir(root) or (not root.endswith("/pids") and not self._v2_with_pids(root)):
                continue
            try:
                path = tempfile.mkdtemp(prefix="tuvra-exhaustion-", dir=root)
            except OSError:
                continue
            if os.path.exists(os.path.join(path, "pids.max")):
                self.path = path
                return
            os.rmdir(path)

    @staticmethod
    def _v2_with_pids(root):
        try:
            with open(os.path.join(root, "cgroup.subtree_control")) as f:
                return "pids" in f.read().split()
        except OSError:
            return False

    def set_max(self, value):
        with open(os.path.join(self.path, "pids.max"), "w") as f:
            f.write(str(value))

    def current(self):
        with open(os.path.join(self.path, "pids.current")) as f:
            return int(f.read())

    def join(self):
        """For the child, before it runs the program."""
        with open(os.path.join(self.path, "cgroup.procs"), "w") as f:
            f.write(str(os.getpid()))

    def remove(self):
        if self.path:
            deadline = time.monotonic() + BOUND
            while time.monotonic() < deadline:
                try:
                    os.rmdir(self.path)
                    return
                except OSError:
                    time.sleep(0.1)


def environment(display):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "WAYLAND", "XDG_SESSION", "DBUS"))}
    env.update(DISPLAY=display.name, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8",
               XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="tuvra-exhaustion-runtime-"))
    if SANITIZED:
        env["ASAN_OPTIONS"] = "detect_leaks=0"
    return env


def windows(display, process, caption):
    return display.xdotool("search", "--all", "--pid", str(process.pid), "--name", caption)


def wait_for(condition, timeout=BOUND):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def start_program(program, display, directory, preexec=None, stderr=None):
    process = subprocess.Popen([program], cwd=directory, env=environment(display), preexec_fn=preexec,
                               stderr=stderr)
    if not wait_for(lambda: process.poll() is not None or windows(display, process, MAIN)):
        process.kill()
        process.wait()
        raise RuntimeError("the program's window did not appear")
    if process.poll() is None:
        display.xdotool("windowfocus", "--sync", windows(display, process, MAIN)[0])
    return process


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return -1


def all_twos(path):
    with open(path, "rb") as f:
        while block := f.read(MIB):
            if block.count(2) != len(block):
                return False
    return True


def create(display, megabytes):
    """Into the size field, in the default unit of 1/1024 byte."""
    display.xdotool("key", "ctrl+a")
    display.xdotool("type", str(megabytes * MIB * 1024))
    display.xdotool("key", "Return")


def open_descriptors(pid):
    return {int(name) for name in os.listdir(f"/proc/{pid}/fd")}


def leave_no_descriptor(pid):
    """The soft limit at the lowest free descriptor, once two looks agree."""
    previous = -1
    for _ in range(40):
        taken = open_descriptors(pid)
        lowest = next(fd for fd in range(len(taken) + 1) if fd not in taken)
        _, hard = resource.prlimit(pid, resource.RLIMIT_NOFILE)
        resource.prlimit(pid, resource.RLIMIT_NOFILE, (lowest, hard))
        if lowest == previous:
            return
        previous = lowest
        time.sleep(0.05)
    raise RuntimeError("the program's descriptors did not settle")


def settle(display, process, failures, what, done, box_allowed=True):
    """Waits for the operation to be done or its box, and closes the box."""
    if not wait_for(lambda: process.poll() is not None or windows(display, process, BOX) or done()):
        failures.append(f"{what}: neither done nor a box within {BOUND} s")
        return False
    if process.poll() is not None:
        failures.append(f"{what}: the program ended with {process.returncode}")
        return False
    box = windows(display, process, BOX)
    if box:
        print(f"{what}: the box")
        if not box_allowed:
            failures.append(f"{what}: the box")
        display.xdotool("windowfocus", "--sync", box[0])
        display.xdotool("key", "Return")
        if not wait_for(lambda: not windows(display, process, BOX)):
            failures.append(f"{what}: the box stays")
            return False
    else:
        print(f"{what}: worked")
    return True


def modified(path):
    try:
        return os.stat(path).st_mtime_ns
    except OSError:
        return None


def terminate(process, failures):
    process.send_signal(signal.SIGTERM)
    try:
        code = process.wait(BOUND)
    except subprocess.TimeoutExpired:
        failures.append("SIGTERM did not end the program")
        process.kill()
        process.wait()
        return
    if code != 0:
        failures.append(f"SIGTERM: exit {code}, not 0")


def descriptors(program, display, directory, failures):
    rez = os.path.join(directory, "Rez.rez")
    process = start_program(program, display, directory)
    try:
        create(display, 10)
        if not settle(display, process, failures, "the first create", lambda: size_of(rez) == 10 * MIB):
            return
        # The file is written in 1 MiB blocks and waited for before the
        # text: a new time and the whole length tell a rewrite done.
        time.sleep(REST)
        before = modified(rez)
        time.sleep(0.01)
        leave_no_descriptor(process.pid)
        create(display, 10)
        # The open of Rez.rez gets the descriptor its close freed; nothing
        # else may take it, so the create and the release must work.
        if settle(display, process, failures, "create with no descriptor",
                  lambda: modified(rez) != before and size_of(rez) == 10 * MIB, box_allowed=False):
            if size_of(rez) != 10 * MIB or not all_twos(rez):
                failures.append(f"after the create with no descriptor Rez.rez holds {size_of(rez)} bytes")
        time.sleep(REST)
        leave_no_descriptor(process.pid)
        display.xdotool("key", "Tab", "Return")
        if settle(display, process, failures, "release with no descriptor", lambda: size_of(rez) == 0,
                  box_allowed=False):
            if size_of(rez) not in (0, 10 * MIB):
                failures.append(f"after the release with no descriptor Rez.rez holds {size_of(rez)} bytes")
    finally:
        if process.poll() is None:
            terminate(process, failures)


def threads(program, display, directory, failures):
    group = PidsGroup()
    if group.path is None:
        skip("no pids cgroup to make")
    rez = os.path.join(directory, "Rez.rez")
    try:
        process = start_program(program, display, directory, preexec=group.join)
        try:
            time.sleep(REST)
            group.set_max(group.current())
            create(display, 10)
            if not wait_for(lambda: process.poll() is not None or windows(display, process, BOX)
                            or size_of(rez) == 10 * MIB):
                failures.append(f"the create with no thread left hangs at {size_of(rez)} bytes")
            elif process.poll() is not None:
                failures.append(f"the program ended with {process.returncode}")
            elif windows(display, process, BOX):
                failures.append("the create with no thread left showed a box")
            elif not all_twos(rez):
                failures.append("the create's bytes are not all 2")
        finally:
            if process.poll() is None:
                terminate(process, failures)
    finally:
        group.remove()


def start(program, display, directory, failures):
    group = PidsGroup()
    if group.path is None:
        skip("no pids cgroup to make")
    try:
        for limit in range(1, 11):
            group.set_max(limit)
            with tempfile.TemporaryFile() as errors:
                try:
                    process = start_program(program, display, directory, preexec=group.join, stderr=errors)
                except RuntimeError:
                    failures.append(f"pids.max {limit}: neither a window nor an end")
                    continue
                except OSError as error:  # the test's own fork refused
                    print(f"pids.max {limit}: no process to start ({error})")
                    continue
                if process.poll() is None:
                    print(f"pids.max {limit}: the window")
                    terminate(process, failures)
                errors.seek(0)
                lines = errors.read().decode(errors="replace").splitlines()
                if process.returncode not in (0, None):
                    print(f"pids.max {limit}: exit {process.returncode}: {lines}")
                    if len(lines) != 1 or "thread" not in lines[0] or "display" in lines[0]:
                        failures.append(f"pids.max {limit}: exit {process.returncode} with {lines}")
    finally:
        group.remove()
    if SANITIZED:
        print("address-space limits skipped: the sanitizers reserve terabytes of it")
        return
    for kib in range(100000, 400001, 20000):
        limit = kib * 1024
        with tempfile.TemporaryFile() as errors:
            process = start_program(program, display, directory, stderr=errors,
                                    preexec=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
            if process.poll() is None:
                print(f"ulimit -v {kib}: the window")
                terminate(process, failures)
            errors.seek(0)
            # GLib's own abort on a failed allocation frames its line with
            # blank ones.
            lines = [line for line in errors.read().decode(errors="replace").splitlines() if line.strip()]
            if process.returncode != 0:
                print(f"ulimit -v {kib}: exit {process.returncode}: {lines}")
                if len(lines) != 1 or "display" in lines[0]:
                    failures.append(f"ulimit -v {kib}: exit {process.returncode} with {lines}")


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[2] not in ("descriptors", "threads", "start") \
            or sys.argv[3:] not in ([], ["--sanitized"]):
        sys.exit(__doc__)
    program, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    for tool in ("Xvfb", "xdotool"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            skip(f"{tool} is not installed")
    if case == "descriptors" and SANITIZED:
        skip("the sanitizers need a free descriptor themselves")
    if case != "descriptors" and os.geteuid() != 0:
        skip("needs root for a pids cgroup")
    failures = []
    with tempfile.TemporaryDirectory(prefix="tuvra-exhaustion-") as directory, xvfb_display.Display(BOUND) as display:
        globals()[case](program, display, directory, failures)
    for failure in failures:
        print(f"FAIL: {failure}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
