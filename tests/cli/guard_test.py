#!/usr/bin/python3
"""The guard of tuvra-cli on a small file system of its own.

On a 1 GiB image of the file system named (ext4, xfs or btrfs), mounted at
a mount point of this run's own, a guard keeps a reserve of 64 Mb while more
than half the file system is available (so that the writer, at some
GiB/s, takes a good part of a second from the mark to a full disk), at the
niceness of the systemd unit:
  - it creates the reserve, and a second guard for the folder refuses;
  - a writer at full speed fills the disk with more than it could take
    without the reserve: it never meets "No space left", since the guard
    releases in time, and the guard logs one line for it (on btrfs, whose
    space available does not count the page cache's dirty data, the writer
    writes its data out as it goes);
  - once the writer's file is removed, the reserve comes back (one line);
  - SIGTERM ends the guard with exit 0, the reserve left as it is.
The time limits are generous ones; the benchmark measures the real figures.

Needs root (loop device, mount); otherwise it says why and exits 77.
Usage: guard_test.py PROGRAM FS
"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The shared module beside this script, read where it is, no bytecode
# written into the source tree.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
from verdict import check, finish  # noqa: E402

SKIP = 77
MIB = 1 << 20
IMAGE = 1024 * MIB
SIZE_MB = 64
RESERVE = SIZE_MB * MIB // 10 * 10
WAIT = 60  # seconds for anything the guard is expected to do



def skip(reason):
    print(f"SKIP: {reason}", flush=True)
    sys.exit(SKIP)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


class SmallDisk:
    def __init__(self, work, fs):
        self.work, self.fs = work, fs
        self.loop = None
        self.mounted = False

    def __enter__(self):
        image = os.path.join(self.work, "disk.img")
        with open(image, "wb") as f:
            f.truncate(IMAGE)
        force = {"ext4": "-F", "xfs": "-f", "btrfs": "-f"}[self.fs]
        run(f"mkfs.{self.fs}", "-q", force, image)
        self.loop = run("losetup", "--find", "--show", image)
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


class Guard:
    """tuvra-cli guard, its standard output read line by line."""

    def __init__(self, program, folder, *extra):
        self.process = subprocess.Popen(
            [program, "-C", folder, "guard", "--below", "50%", "--size", f"{SIZE_MB}Mb", *extra],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=lambda: os.nice(-5))
        self.lines = []
        self.buffer = b""

    def wait_for(self, pattern, limit=WAIT):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            for line in self.lines:
                if re.search(pattern, line):
                    self.lines.remove(line)
                    return line
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    break
                self.buffer += chunk
                *done, self.buffer = self.buffer.split(b"\n")
                for line in done:
                    print(f"guard: {line.decode()}", flush=True)
                    self.lines.append(line.decode())
        return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def write_until(path, total, flush_every):
    """Writes total bytes as fast as it can, each flush_every bytes on to the
    disk when flush_every is not 0; the error that stopped it, if any."""
    block = b"\x55" * (4 * MIB)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        written = 0
        while written < total:
            written += os.write(fd, block[:min(len(block), total - written)])
            if flush_every and written % flush_every == 0:
                os.fdatasync(fd)
        # A reservation the file system could not keep shows at the latest here.
        os.fsync(fd)
    except OSError as error:
        return error
    finally:
        os.close(fd)
    return None


def main():
    program, fs = sys.argv[1:3]
    if os.geteuid() != 0:
        skip("needs root for a loop device and a mount")
    for tool in (f"mkfs.{fs}", "losetup", "mount"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    build = os.path.dirname(os.path.abspath(program))
    with tempfile.TemporaryDirectory(prefix=f"cli-guard-{fs}.", dir=build) as work, SmallDisk(work, fs) as disk:
        folder = os.path.join(disk.mount, "reserve")
        os.mkdir(folder)
        rez = os.path.join(folder, "Rez.rez")
        guard = Guard(program, folder, "--every", "0.01")
        try:
            check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the guard did not create the reserve")
            check(os.stat(rez).st_size == RESERVE, f"the reserve holds {os.stat(rez).st_size} bytes")

            second = subprocess.run([program, "-C", folder, "guard", "--below", "1Mb", "--size", "1Mb"],
                                    capture_output=True, text=True, timeout=WAIT, stdin=subprocess.DEVNULL)
            check(second.returncode == 1, f"a second guard: exit {second.returncode}")
            check(second.stderr == f"tuvra-cli: another guard already watches {folder}\n",
                  f"a second guard: {second.stderr!r}")

            # More than the disk takes with the reserve in place, less than without.
            fill = os.path.join(disk.mount, "fill")
            # btrfs counts the reserve's room only once it is committed.
            os.sync()
            stat = os.statvfs(disk.mount)
            total = stat.f_bavail * stat.f_frsize + RESERVE // 2
            # btrfs counts in the space available only what has reached the
            # disk, not what waits in the page cache: there the writer goes
            # at the disk's speed, as one past the cache's dirty limit does.
            error = write_until(fill, total, 16 * MIB if fs == "btrfs" else 0)
            check(error is None, f"the writer of {total} bytes met {error}")
            check(guard.wait_for(r"^guard: released Rez\.rez in ") is not None, "no line for the release")
            check(os.stat(rez).st_size == 0, "the reserve was not released")

            os.unlink(fill)
            check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the reserve did not come back")
            check(os.stat(rez).st_size == RESERVE, f"the reserve came back with {os.stat(rez).st_size} bytes")

            guard.process.send_signal(signal.SIGTERM)
            try:
                code = guard.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                code = None
            check(code == 0, f"after SIGTERM the guard gave {code}")
            check(os.stat(rez).st_size == RESERVE, "SIGTERM changed the reserve")
            errors = guard.process.stderr.read().decode() if code is not None else ""
            check(errors == "", f"the guard's errors: {errors!r}")
        finally:
            guard.stop()
    finish()


if __name__ == "__main__":
    main()
