#!/usr/bin/python3
"""The real program stays alive through long work on a slow disk.

A small ext4 image on a loop device, its writes throttled (cgroup v1 blkio)
and its share of dirty pages capped, makes a create outrun the page cache and
wait for the disk. On an Xvfb display of its own the test pings the window
every 100 ms as a window manager does (_NET_WM_PING) and measures each reply.

  liveness   a create, keys typed during it (a second, smaller create), and
             the release right after: every ping answered before a window
             manager would call the window hung (5 s), and the keys acted on
             only after the first create.
  terminate  SIGTERM during a create: exit 0 within 5 s, the bytes written
             kept, all of value 2.

In both the create's writes past the dirty-page cap wait at a write gate
(tests/support/write_gate.cpp) until the keys are typed or the signal is
taken, so that they surely come during the create.

Both print what they measured. The 0.5 s goal for a reply is not a pass or
fail here, where other work on the machine may delay any reply: the
benchmark bench/liveness-replies runs this test in rounds and reports it.

Needs root (loop device, mount, throttle); otherwise it says why and exits 77.
Usage: liveness_test.py PROGRAM {liveness|terminate} WRITE_GATE_MODULE
"""

import glob
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

# The shared modules beside this script, read where they are, no bytecode
# written into the source tree.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.dont_write_bytecode = True
import write_gate  # noqa: E402
import xvfb_display  # noqa: E402

SKIP = 77
MIB = 1 << 20
THROTTLE = 16 * MIB          # bytes per second the disk takes
DIRTY_CAP = 24 * MIB         # the device's share of dirty pages
PING_EVERY = 0.1
# Window managers call a window hung when a ping waits about 5 s.
HUNG_AFTER = 5.0
# The longest the exit after SIGTERM may take: a session's end waits longer.
EXIT_AFTER_SIGTERM = 5.0
# Bounds every wait for something to happen, on a machine however busy.
BOUNDED = 60
# The create's writes of 1 MiB that pass the gate: past the dirty-page cap,
# so that they have waited for the disk.
PAST_THE_CAP = (DIRTY_CAP + 8 * MIB) // MIB


def skip(reason):
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def reserved_size(megabytes):
    # Ten chunks of a tenth each; the rest of the count is not written.
    return (megabytes * MIB // 10) * 10


class SlowDisk:
    """An ext4 image on a loop device whose writes go at THROTTLE."""

    def __init__(self, work):
        self.work = work
        self.loop = None
        self.mounted = False
        self.throttle_file = "/sys/fs/cgroup/blkio/blkio.throttle.write_bps_device"
        self.device = None
        self.bdi = None
        self.saved = {}

    def __enter__(self):
        image = os.path.join(self.work, "disk.img")
        with open(image, "wb") as f:
            f.truncate(512 * MIB)
        run("mkfs.ext4", "-q", "-F", image)
        self.loop = run("losetup", "--find", "--show", "--direct-io=on", image)
        major, minor = os.major(os.stat(self.loop).st_rdev), os.minor(os.stat(self.loop).st_rdev)
        self.device = f"{major}:{minor}"
        self.mount = os.path.join(self.work, "mnt")
        os.mkdir(self.mount)
        run("mount", "-t", "ext4", self.loop, self.mount)
        self.mounted = True
        os.chmod(self.mount, 0o777)
        self.bdi = f"/sys/class/bdi/{self.device}"
        # max_ratio restores what max_bytes changed.
        for name in ("strict_limit", "max_ratio"):
            path = os.path.join(self.bdi, name)
            with open(path) as f:
                self.saved[path] = f.read().strip()
        write(os.path.join(self.bdi, "strict_limit"), "1")
        write(os.path.join(self.bdi, "max_bytes"), str(DIRTY_CAP))
        write(self.throttle_file, f"{self.device} {THROTTLE}")
        return self

    def __exit__(self, *exc):
        if self.device:
            try:
                write(self.throttle_file, f"{self.device} 0")
            except OSError as error:
                print(f"lifting the throttle of {self.device}: {error}", file=sys.stderr)
        for path, value in self.saved.items():
            try:
                write(path, value)
            except OSError as error:
                print(f"restoring {path}: {error}", file=sys.stderr)
        if self.mounted and subprocess.run(["umount", self.mount], check=False).returncode != 0:
            # Held still: detached now, freed once the last user lets go.
            subprocess.run(["umount", "-l", self.mount], check=False)
        if self.loop:
            subprocess.run(["losetup", "-d", self.loop], check=False)


class Display(xvfb_display.Display):
    """Xvfb on a free display, with xdotool and a ping connection."""

    def __init__(self):
        super().__init__(BOUNDED)

    def __enter__(self):
        super().__enter__()
        from Xlib import X, display
        self.x = display.Display(self.name)
        self.root = self.x.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        self.protocols = self.x.intern_atom("WM_PROTOCOLS")
        self.ping_atom = self.x.intern_atom("_NET_WM_PING")
        return self

    def __exit__(self, *exc):
        self.x.close()
        super().__exit__(*exc)


class Pinger:
    """Pings a window every PING_EVERY and keeps each reply's delay."""

    def __init__(self, display, window_id):
        from Xlib.protocol import event
        self.event = event
        self.display = display
        self.window = display.x.create_resource_object("window", window_id)
        self.sent = {}      # serial -> (time sent, phase)
        self.delays = {}    # phase -> [delay]
        self.serial = 1
        self.next_ping = time.monotonic()

    def tick(self, phase, wait=0.01):
        now = time.monotonic()
        if now >= self.next_ping:
            ping = self.event.ClientMessage(window=self.window, client_type=self.display.protocols,
                                            data=(32, [self.display.ping_atom, self.serial, self.window.id, 0, 0]))
            self.window.send_event(ping, event_mask=0, propagate=False)
            self.display.x.flush()
            self.sent[self.serial] = (now, phase)
            self.serial += 1
            self.next_ping = now + PING_EVERY
        select.select([self.display.x.fileno()], [], [], wait)
        while self.display.x.pending_events():
            e = self.display.x.next_event()
            if e.type != 33:  # ClientMessage
                continue
            fmt, data = e.data
            if data[0] != self.display.ping_atom or data[2] != self.window.id:
                continue
            sent = self.sent.pop(data[1], None)
            if sent:
                self.delays.setdefault(sent[1], []).append(time.monotonic() - sent[0])

    def longest(self, phase):
        """The longest delay in the phase; a ping still unanswered counts until now."""
        now = time.monotonic()
        waiting = [now - t for t, p in self.sent.values() if p == phase]
        return max(self.delays.get(phase, []) + waiting, default=None), len(self.delays.get(phase, []))


def size_of(path):
    try:
        return os.stat(path).st_size
    except FileNotFoundError:
        return -1


def all_twos(path):
    with open(path, "rb") as f:
        while True:
            block = f.read(MIB)
            if not block:
                return True
            if block.count(2) != len(block):
                return False


def start_program(program, display, directory, gate):
    env = {k: v for k, v in gate.environment().items() if not k.startswith(("QT_", "WAYLAND", "XDG_SESSION"))}
    # Beside the disk in the test's folder, which goes with it.
    runtime = tempfile.mkdtemp(prefix="liveness-runtime-", dir=os.path.dirname(directory))
    env.update(DISPLAY=display.name, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8")
    process = subprocess.Popen([program], cwd=directory, env=env)
    deadline = time.monotonic() + BOUNDED
    while time.monotonic() < deadline:
        found = display.xdotool("search", "--onlyvisible", "--pid", str(process.pid), "--name", "Тувра")
        if found:
            window = int(found[0])
            display.xdotool("windowfocus", "--sync", str(window))
            return process, window
        time.sleep(0.1)
    process.kill()
    raise RuntimeError("the program's window did not appear")


def create(display, megabytes):
    # Into the size field, which has the focus, in the default unit of
    # 1/1024 byte, so the focus stays there.
    display.xdotool("type", str(megabytes * MIB * 1024))
    display.xdotool("key", "Return")


def wait_until(condition, pinger, phase, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        pinger.tick(phase)
    return False


def create_past_the_cap(display, pinger, gate, rez, failures):
    """After half a second at rest, a 96 Mb create until it has written
    more than the dirty-page cap, so that it has waited for the disk, and
    is held at the gate."""
    wait_until(lambda: False, pinger, "rest", 0.5)
    create(display, 96)
    if not wait_until(gate.reached, pinger, "create", BOUNDED):
        failures.append("the create did not get past the dirty-page cap to the gate")
        return False
    # Pings answered for half a second while the write waits at the gate,
    # and the file stays as it is.
    held = size_of(rez)
    if wait_until(lambda: size_of(rez) != held, pinger, "create", 0.5):
        failures.append(f"the create is not held at the gate: it went on from {held} to {size_of(rez)} bytes")
        return False
    return True


def liveness(program, display, disk, gate, failures):
    rez = os.path.join(disk.mount, "Rez.rez")
    process, window = start_program(program, display, disk.mount, gate)
    pinger = Pinger(display, window)
    first, second = reserved_size(96), reserved_size(48)
    try:
        if not create_past_the_cap(display, pinger, gate, rez, failures):
            return
        # Typed while the first create waits at the gate: acted on only
        # afterwards, they make a second, smaller create; acted on at once,
        # they would cut the first and leave a file of another length. Once
        # xdotool is back the X server has queued them for the program.
        typed_at = size_of(rez)
        display.xdotool("key", "ctrl+a")
        create(display, 48)
        if size_of(rez) != typed_at:
            failures.append(f"the create went on from {typed_at} to {size_of(rez)} bytes while the keys came")
        gate.open()
        largest = [typed_at]

        def second_done():
            size = size_of(rez)
            if size >= largest[-1]:
                largest.append(size)
            return size == second and process.poll() is None

        if not wait_until(second_done, pinger, "create", BOUNDED):
            failures.append(f"no second create of {second} bytes; the file holds {size_of(rez)}")
            return
        # Settled: the second create's length stays.
        settled = wait_until(lambda: size_of(rez) != second, pinger, "create", 0.5)
        if settled:
            failures.append(f"the file moved on from {second} bytes to {size_of(rez)}")
        print(f"keys typed at {typed_at} bytes of {first}; the first create reached {max(largest)} bytes "
              f"before the second cut it", flush=True)
        if typed_at >= first:
            failures.append("the keys came after the first create had ended")
        # The file's length is sampled, so the first create's last blocks
        # may go unseen; that it went on well past the keys is what counts
        # here, and the second create's exact length tells the order.
        if max(largest) < typed_at + 8 * MIB:
            failures.append(f"the first create stopped at {max(largest)} bytes, the keys came at {typed_at}")
        if not all_twos(rez):
            failures.append("the second create's bytes are not all 2")

        # The release right after, with much of the file still on its way
        # to the disk.
        display.xdotool("key", "Tab", "Return")
        if not wait_until(lambda: size_of(rez) == 0, pinger, "release", BOUNDED):
            failures.append("the release did not cut the file")
        wait_until(lambda: False, pinger, "release", 1.5)

        for phase in ("rest", "create", "release"):
            longest, answered = pinger.longest(phase)
            print(f"{phase}: {answered} pings answered, longest reply "
                  f"{'none' if longest is None else '%.3f s' % longest}", flush=True)
            if phase != "rest" and (longest is None or longest > HUNG_AFTER):
                failures.append(f"{phase}: a ping waited {longest} s, the window counts as hung")
            if phase != "rest" and answered < 5:
                failures.append(f"{phase}: only {answered} pings answered")

        display.xdotool("key", "Escape")
        code = process.wait(BOUNDED)
        if code != 0:
            failures.append(f"the program ended with {code}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def terminate(program, display, disk, gate, failures):
    rez = os.path.join(disk.mount, "Rez.rez")
    process, window = start_program(program, display, disk.mount, gate)
    pinger = Pinger(display, window)
    try:
        if not create_past_the_cap(display, pinger, gate, rez, failures):
            return
        before = size_of(rez)
        sent = time.monotonic()
        os.kill(process.pid, signal.SIGTERM)
        # The create goes on, one write at a time, once the program has the
        # signal, until it sees the request and ends.
        write_gate.wait_until_taken(process.pid, signal.SIGTERM, BOUNDED)
        while gate.let_one_more(process.poll, BOUNDED):
            pass
        gate.open()
        try:
            code = process.wait(BOUNDED)
        except subprocess.TimeoutExpired:
            failures.append(f"the program did not end within {BOUNDED} s of SIGTERM")
            return
        took = time.monotonic() - sent
        size = size_of(rez)
        print(f"SIGTERM at {before} bytes: exit {code} after {took:.3f} s, {size} bytes kept", flush=True)
        if code != 0:
            failures.append(f"exit code {code}")
        if took > EXIT_AFTER_SIGTERM:
            failures.append(f"ended {took:.3f} s after SIGTERM")
        if size < before or size >= reserved_size(96):
            failures.append(f"{size} bytes kept, {before} were written when the signal came")
        if not all_twos(rez):
            failures.append("the bytes kept are not all 2")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("liveness", "terminate"):
        print(__doc__, file=sys.stderr)
        return 2
    program, case, module = os.path.abspath(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
    if os.geteuid() != 0:
        skip("needs root for the loop device, the mount and the write throttle")
    if not os.path.exists("/sys/fs/cgroup/blkio/blkio.throttle.write_bps_device"):
        skip("no cgroup v1 blkio throttle at /sys/fs/cgroup/blkio")
    for tool in ("Xvfb", "xdotool", "losetup", "mkfs.ext4"):
        if subprocess.run(["sh", "-c", f"command -v {tool}"], capture_output=True).returncode != 0:
            skip(f"{tool} is not installed")
    if not glob.glob("/sys/class/bdi/*/max_bytes"):
        skip("no /sys/class/bdi/*/max_bytes to cap a device's dirty pages (kernel before 6.2)")
    try:
        import Xlib  # noqa: F401
    except ImportError:
        skip("python3-xlib is not installed")
    failures = []
    with tempfile.TemporaryDirectory(prefix="liveness-") as work:
        with SlowDisk(work) as disk, Display() as display, write_gate.WriteGate(module, "Rez.rez", PAST_THE_CAP) as gate:
            (liveness if case == "liveness" else terminate)(program, display, disk, gate, failures)
    for failure in failures:
        print(f"FAIL: {failure}", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
