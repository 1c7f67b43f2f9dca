"""What the guard's tests share: a loop-mounted file system of their own and
a running guard whose lines are read as they come."""

import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
MIB = 1 << 20
WAIT = 60  # seconds for anything the guard is expected to do

# The lines the tests read are the guard's English ones, whatever language
# the caller speaks; every program started here inherits it.
os.environ["LC_ALL"] = "C.UTF-8"
os.environ.pop("LANGUAGE", None)


def skip(reason):
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def need_root(*tools):
    if os.geteuid() != 0:
        skip("needs root for a loop device and a mount")
    for tool in ("losetup", "mount", *tools):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")


def syncfs(path):
    """The file system of path on the disk, not every one of the machine's."""
    run("sync", "--file-system", path)


def available(path):
    stat = os.statvfs(path)
    return stat.f_bavail * stat.f_frsize


def allocated(path):
    return os.stat(path).st_blocks * 512


def reachable_base():
    """A folder for temporary files whose every parent other users may pass
    through; the build's may be private (a clone in a 0700 folder)."""
    for base in (os.environ.get("TMPDIR"), "/tmp", "/var/tmp"):
        if not base or not os.path.isdir(base):
            continue
        path, ok = os.path.abspath(base), True
        while ok and path != "/":
            ok = bool(os.stat(path).st_mode & 0o001)
            path = os.path.dirname(path)
        if ok:
            return base
    skip("no temporary folder that other users can reach")


class SmallDisk:
    """An image of size bytes with the file system fs in work, mounted in a
    folder of its own that other users can reach (the work folder holds
    what the test alone reads); disk.work is that folder."""

    def __init__(self, work, fs, size):
        self.image_folder, self.fs, self.size = work, fs, size
        self.work = None
        self.loop = None
        self.mounted = False

    def __enter__(self):
        image = os.path.join(self.image_folder, f"{self.fs}.img")
        with open(image, "wb") as f:
            f.truncate(self.size)
        # No blocks kept for root on ext4: the writers here run as root,
        # and would write past a disk that shows none available.
        options = {"ext4": ["-F", "-m", "0"], "xfs": ["-f"], "btrfs": ["-f"]}[self.fs]
        run(f"mkfs.{self.fs}", "-q", *options, image)
        self.loop = run("losetup", "--find", "--show", image)
        self.work = tempfile.mkdtemp(prefix=f"tuvra-guard-{self.fs}.", dir=reachable_base())
        os.chmod(self.work, 0o755)
        self.mount = os.path.join(self.work, "mnt")
        os.mkdir(self.mount)
        run("mount", "-t", self.fs, self.loop, self.mount)
        self.mounted = True
        return self

    def __exit__(self, *exc):
        if self.mounted:
            subprocess.run(["umount", self.mount], check=False)
        if self.loop:
            subprocess.run(["losetup", "-d", self.loop], check=False)
        if self.work and not os.path.ismount(self.mount):
            shutil.rmtree(self.work, ignore_errors=True)


def fill_to(path, left):
    """A file at path that takes the room until left bytes stay available."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        have = os.fstat(fd).st_blocks * 512
        os.posix_fallocate(fd, 0, max(have + available(os.path.dirname(path)) - left, 1))
    finally:
        os.close(fd)


class Guard:
    """tuvra-cli guard in folder; its standard output and error read line
    by line (printed as they come). With journal, both go to one stream
    that JOURNAL_STREAM names, as under systemd, and are read as "out"."""

    def __init__(self, program, folder, *options, user=None, journal=False, env=None):
        def child():
            os.nice(-5)
            if user is not None:
                os.setgid(user)
                os.setuid(user)
        out_read, out_write = os.pipe()
        err_read, err_write = (out_read, out_write) if journal else os.pipe()
        env = dict(os.environ if env is None else env)
        env.pop("JOURNAL_STREAM", None)
        if journal:
            named = os.fstat(out_write)
            env["JOURNAL_STREAM"] = f"{named.st_dev}:{named.st_ino}"
        self.process = subprocess.Popen([program, "-C", folder, "guard", *options], stdin=subprocess.DEVNULL,
                                        stdout=out_write, stderr=err_write, preexec_fn=child, env=env)
        for fd in {out_write, err_write}:
            os.close(fd)
        self.out, self.err = [], []
        self.streams = {out_read: ("out", self.out)}
        if not journal:
            self.streams[err_read] = ("err", self.err)
        self.buffers = {fd: b"" for fd in self.streams}
        self.seen = {"out": 0, "err": 0}

    def read(self, timeout):
        """What comes within timeout seconds; False once both streams ended."""
        open_fds = [fd for fd in self.streams if self.buffers[fd] is not None]
        if not open_fds:
            return False
        ready, _, _ = select.select(open_fds, [], [], timeout)
        for fd in ready:
            chunk = os.read(fd, 65536)
            if not chunk:
                self.buffers[fd] = None
                continue
            name, lines = self.streams[fd]
            *done, self.buffers[fd] = (self.buffers[fd] + chunk).split(b"\n")
            for line in done:
                print(f"guard {name}: {line.decode()}", flush=True)
                lines.append(line.decode())
        return True

    def wait_for(self, pattern, stream="out", limit=WAIT):
        """The first line of stream after those already taken that matches
        pattern; None when none comes within limit seconds."""
        end = time.monotonic() + limit
        lines = self.out if stream == "out" else self.err
        while True:
            while self.seen[stream] < len(lines):
                line = lines[self.seen[stream]]
                self.seen[stream] += 1
                if re.search(pattern, line):
                    return line
            left = end - time.monotonic()
            if left <= 0 or not self.read(min(left, 0.2)):
                return None

    def drain(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end and self.read(min(end - time.monotonic(), 0.2)):
            pass

    def exit_code(self, limit=WAIT):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            self.read(0.1)
            if self.process.poll() is not None:
                self.drain(0.5)
                return self.process.returncode
        return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in self.streams:
            os.close(fd)
        self.streams = {}
