#!/usr/bin/python3
"""The guard of tuvra-cli on small file systems of its own, as root.

  fill     (ext4, xfs, btrfs) with --keep 0: a writer at full speed that
           needs more than the disk has beside the reserve never meets "No
           space left", since the guard releases in time (one line); the
           reserve comes back once the writer's file is removed; a second
           guard for the folder refuses; SIGTERM ends it with exit 0
  stages   (ext4) the reserve cut to its kept part, the writer stopped by
           a full disk, the kept part released a second later so that its
           room is there after the writer; --exec for each event with its
           environment, not waited on (an alert held on a gate of the
           test's own), a failing one logged; the metrics file
  speed    (ext4, xfs) dd at full speed started at random points of the
           guard's cycle: the lowest space available before the first
           release stays above 4 MiB on ext4; on xfs, which can take the
           figure down by hundreds of MiB in one write, above a full disk
  table    (ext4) rm under the guard, a sparse replacement, a punched hole,
           a zero-length file holding room below the mark, sizes that never
           fit, no room, a folder it cannot write, a folder removed, a
           writer wobbling about the mark, the journal's priorities, its own
           create overtaken by another writer (held at the write gate)

Needs root (loop device, mount); otherwise it says why and exits 77.
Usage: guard_test.py PROGRAM FS CASE [WRITE_GATE_MODULE]
"""

import errno
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# The shared modules beside this script, read where they are, no bytecode
# written into the source tree.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
sys.dont_write_bytecode = True
import write_gate  # noqa: E402
from guarded import MIB, WAIT, Guard, SmallDisk, allocated, available, fill_to, need_root, run, syncfs  # noqa: E402
from verdict import check, finish  # noqa: E402

IMAGE = 1024 * MIB
NOBODY = 65534
# The least space a writer at full speed may leave before the first release.
# On xfs one write at times takes the figure down by hundreds of MiB at once
# (seen from above a 200 MiB mark to 1.6-2.6 MiB, as xfs reserves room
# ahead of a growing file), which no pace of checks can see coming; there
# the release must come before the disk is full, which xfs shows as 28 KiB.
LEAST_BEFORE_RELEASE = {"ext4": 4 * MIB, "xfs": MIB // 2}
# The write gate's module (tests/support), for the table.
GATE_MODULE = None
# The floor under which ext4 and xfs count as full.
FLOOR = 32 * MIB


def reserve_of(mb):
    return mb * MIB // 10 * 10


def write_until(path, total, flush_every=0):
    """Writes up to total bytes as fast as it can, each flush_every bytes on
    to the disk when flush_every is not 0; the error that stopped it."""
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


def alert_logger(log, gate=None):
    """An --exec command that appends its event and environment to log; with
    a gate, a create's alert then waits until the test opens it and fails."""
    command = f'printf "%s %s %s %s\\n" "$TUVRA_EVENT" "$TUVRA_LENGTH" "$TUVRA_AVAILABLE" "$TUVRA_FOLDER" >> {log}'
    if gate:
        command += f'; if [ "$TUVRA_EVENT" = create ]; then cat {gate} >/dev/null; exit 3; fi'
    return command


def alerts(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [line.split(" ", 3) for line in f.read().splitlines()]


def wait_for_alert(log, event, count=1):
    """The count-th alert of event, waited for up to WAIT seconds."""
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        found = [a for a in alerts(log) if a[0] == event]
        if len(found) >= count:
            return found[count - 1]
        time.sleep(0.05)
    return None


def case_fill(program, disk, fs):
    folder = os.path.join(disk.mount, "reserve")
    os.mkdir(folder)
    rez = os.path.join(folder, "Rez.rez")
    size = 64
    guard = Guard(program, folder, "--below", "50%", "--size", f"{size}Mb", "--keep", "0", "--every", "0.01")
    try:
        check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the guard did not create the reserve")
        check(os.stat(rez).st_size == reserve_of(size), f"the reserve holds {os.stat(rez).st_size} bytes")

        second = subprocess.run([program, "-C", folder, "guard", "--below", "1Mb", "--size", "1Mb"],
                                capture_output=True, text=True, timeout=WAIT, stdin=subprocess.DEVNULL)
        check(second.returncode == 1, f"a second guard: exit {second.returncode}")
        check(second.stderr == f"tuvra-cli: another guard already watches {folder}\n",
              f"a second guard: {second.stderr!r}")

        # More than the disk takes with the reserve in place, less than without.
        fill = os.path.join(disk.mount, "fill")
        # btrfs counts the reserve's room only once it is committed.
        syncfs(disk.mount)
        total = available(disk.mount) + reserve_of(size) // 2
        # btrfs counts in the space available only what has reached the
        # disk, not what waits in the page cache: there the writer goes
        # at the disk's speed, as one past the cache's dirty limit does.
        error = write_until(fill, total, 16 * MIB if fs == "btrfs" else 0)
        check(error is None, f"the writer of {total} bytes met {error}")
        check(guard.wait_for(r"^guard: released Rez\.rez in ") is not None, "no line for the release")
        check(os.stat(rez).st_size == 0, "the reserve was not released")

        os.unlink(fill)
        check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the reserve did not come back")
        check(os.stat(rez).st_size == reserve_of(size), f"the reserve came back with {os.stat(rez).st_size} bytes")

        guard.process.send_signal(signal.SIGTERM)
        code = guard.exit_code()
        check(code == 0, f"after SIGTERM the guard gave {code}")
        check(os.stat(rez).st_size == reserve_of(size), "SIGTERM changed the reserve")
        check(guard.err == [], f"the guard's errors: {guard.err!r}")
    finally:
        guard.stop()


def case_stages(program, disk, _fs):
    folder = os.path.join(disk.mount, "reserve")
    os.mkdir(folder)
    rez = os.path.join(folder, "Rez.rez")
    length, keep, mark = reserve_of(300), reserve_of(300) // 2, 200 * MIB
    log, gate = os.path.join(disk.work, "alerts"), os.path.join(disk.work, "gate")
    os.mkfifo(gate)
    metrics = os.path.join(disk.work, "tuvra.prom")
    guard = Guard(program, folder, "--below", "200Mb", "--size", "300Mb", "--settle", "0.5",
                  "--exec", alert_logger(log, gate), "--metrics", metrics)
    try:
        check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the guard did not create the reserve")
        create = wait_for_alert(log, "create")
        # The space available is the one the guard saw before the event.
        check(create is not None and create[:2] == ["create", str(length)] and int(create[2]) > mark + length
              and create[3] == folder, f"the create's alert: {create}")

        # The create's alert is still held on the gate: the guard goes on.
        fill = os.path.join(disk.mount, "fill")
        error = write_until(fill, 2 * IMAGE)
        check(isinstance(error, OSError) and error.errno == errno.ENOSPC,
              f"the writer met {error}, not a full disk: the kept part went to it")
        check(guard.wait_for(rf"^guard: released Rez\.rez down to {keep} bytes in .* available, below {mark}")
              is not None, "no line for the cut to the kept part")
        check(guard.wait_for(rf"^guard: released the rest of Rez\.rez in .* under {FLOOR} bytes for a second")
              is not None, "no line for the kept part's release")
        check(os.stat(rez).st_size == 0 and allocated(rez) == 0, "the kept part was not released")
        # The writer has stopped: what it did not get is there now.
        check(available(disk.mount) >= keep - 4 * MIB,
              f"only {available(disk.mount)} bytes available after the writer, not the kept {keep}")

        release, last = wait_for_alert(log, "release"), wait_for_alert(log, "last-release")
        check(release is not None and release[1] == str(keep) and int(release[2]) < mark and release[3] == folder,
              f"the release's alert: {release}")
        check(last is not None and last[1] == "0" and int(last[2]) < FLOOR and last[3] == folder,
              f"the last release's alert: {last}")
        check([a[0] for a in alerts(log)] == ["create", "release", "last-release"], f"the alerts: {alerts(log)}")
        check_metrics(metrics, folder)

        # The create's alert lets go and fails: the guard says so.
        with open(gate, "w") as g:
            g.write("go\n")
        check(guard.wait_for(r"^tuvra-cli: the alert for create exited with 3\.$", "err") is not None,
              "no line for the failed alert")

        os.unlink(fill)
        check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the reserve did not come back")
        check(wait_for_alert(log, "create", 2) is not None, "no alert for the second create")
        with open(gate, "w") as g:
            g.write("go\n")
        guard.process.send_signal(signal.SIGTERM)
        check(guard.exit_code() == 0, "SIGTERM did not end the guard with 0")
    finally:
        guard.stop()


def check_metrics(path, folder):
    """The metrics file after the two releases: the counter, the stage and
    the reserve's gauges, in a text promtool accepts."""
    wanted = {"tuvra_guard_releases_total": "2", "tuvra_guard_stage": "2", "tuvra_reserve_length_bytes": "0"}
    samples = {}
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        if os.path.exists(path):
            with open(path) as f:
                text = f.read()
            samples = dict(re.findall(rf'^(\w+)\{{folder="{re.escape(folder)}"\}} (\S+)$', text, re.M))
            if all(samples.get(k) == v for k, v in wanted.items()):
                break
        time.sleep(0.05)
    check(all(samples.get(k) == v for k, v in wanted.items()), f"the metrics: {samples}")
    check(abs(float(samples.get("tuvra_guard_last_event_timestamp_seconds", 0)) - time.time()) < WAIT,
          f"the last event's time: {samples.get('tuvra_guard_last_event_timestamp_seconds')}")
    if shutil.which("promtool"):
        with open(path) as f:
            promtool = subprocess.run(["promtool", "check", "metrics"], stdin=f, capture_output=True, text=True)
        check(promtool.returncode == 0, f"promtool: {promtool.stdout}{promtool.stderr}")
    else:
        print("promtool is not installed: the metrics' format left unchecked", flush=True)


class Sampler(threading.Thread):
    """The lowest space available while the reserve is still whole, sampled
    every 2 ms."""

    def __init__(self, mount, rez, length):
        super().__init__(daemon=True)
        self.mount, self.rez, self.length = mount, rez, length
        self.lowest = None
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            # The figure first: if the file is still whole after, it was
            # read before the release.
            room = available(self.mount)
            if os.stat(self.rez).st_size != self.length:
                break
            self.lowest = room if self.lowest is None else min(self.lowest, room)
            time.sleep(0.002)


def case_speed(program, disk, fs):
    folder = os.path.join(disk.mount, "reserve")
    os.mkdir(folder)
    rez = os.path.join(folder, "Rez.rez")
    length = reserve_of(300)
    guard = Guard(program, folder, "--below", "200Mb", "--size", "300Mb", "--settle", "0.2")
    fill = os.path.join(disk.mount, "fill")
    try:
        for attempt in range(4):
            check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the reserve was not created")
            syncfs(disk.mount)
            # Somewhere in the guard's cycle of 0.1 s.
            time.sleep(random.uniform(0, 0.1))
            sampler = Sampler(disk.mount, rez, length)
            sampler.start()
            dd = subprocess.run(["dd", "if=/dev/zero", f"of={fill}", "bs=1M"], capture_output=True, text=True)
            sampler.done.set()
            sampler.join()
            check("No space left" in dd.stderr, f"dd: {dd.stderr.strip()}")
            lowest = sampler.lowest
            print(f"{fs} run {attempt + 1}: lowest before the first release {lowest / MIB:.1f} MiB; "
                  f"dd: {dd.stderr.strip().splitlines()[-1]}", flush=True)
            check(lowest is not None and lowest > LEAST_BEFORE_RELEASE[fs],
                  f"run {attempt + 1}: the space fell to {lowest} bytes before the first release")
            check(guard.wait_for(r"^guard: released the rest") is not None, "the kept part was not released")
            os.unlink(fill)
    finally:
        guard.stop()


def case_table(program, disk, _fs):
    shared = os.path.join(disk.mount, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o777)
    for name, case in (("rm, sparse, punched", rewritten), ("zero length holding room", zero_length),
                       ("sizes that never fit", never_fit), ("no room", no_room),
                       ("a folder it cannot write", unwritable), ("the folder removed", folder_removed),
                       ("a wobbling writer", wobbling), ("under systemd", journal),
                       ("its create overtaken", create_overtaken)):
        print(f"-- {name}", flush=True)
        folder = os.path.join(disk.mount, name.replace(" ", "-").replace(",", ""))
        os.mkdir(folder)
        # A log per case: an alert of the case before may still be running.
        case(program, disk, folder, os.path.join(shared, os.path.basename(folder)))
        # Its reserve's room back for the next case.
        shutil.rmtree(folder, ignore_errors=True)


def rewritten(program, disk, folder, _log):
    rez = os.path.join(folder, "Rez.rez")
    length = reserve_of(200)
    guard = Guard(program, folder, "--below", "100Mb", "--size", "200Mb", "--settle", "0.2", "--keep", "25%")
    try:
        # A share of the kept part counts from the reserve.
        check(guard.wait_for(rf"^guard: watching .*: a reserve of {length} bytes, cut to {length // 4} bytes ")
              is not None, "the kept part is not a quarter of the reserve")
        check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the reserve was not created")
        held = [os.readlink(f"/proc/{guard.process.pid}/fd/{fd}")
                for fd in os.listdir(f"/proc/{guard.process.pid}/fd")]
        check(not any("Rez.rez" in target for target in held), f"the guard holds Rez.rez open: {held}")
        # Stopped, so that it cannot write a new one meanwhile.
        guard.process.send_signal(signal.SIGSTOP)
        before = available(disk.mount)
        os.unlink(rez)
        back = available(disk.mount) - before
        guard.process.send_signal(signal.SIGCONT)
        check(back >= length - MIB, f"rm of Rez.rez gave back {back} bytes")
        check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "no new reserve after rm")

        def sparse():
            other = os.path.join(folder, "other")
            with open(other, "wb") as f:
                f.truncate(length)
            os.rename(other, rez)

        def punched():
            run("fallocate", "--punch-hole", "--offset", str(8 * MIB), "--length", str(MIB), rez)

        for what, change in (("a sparse replacement", sparse), ("a punched hole", punched)):
            change()
            check(allocated(rez) < length, f"{what}: the test's change did not take room away")
            check(guard.wait_for(r"^guard: created Rez\.rez") is not None, f"{what}: not written again")
            check(os.stat(rez).st_size == length and allocated(rez) >= length,
                  f"{what}: {os.stat(rez).st_size} bytes, {allocated(rez)} allocated")
    finally:
        guard.stop()


def zero_length(program, disk, folder, _log):
    rez = os.path.join(folder, "Rez.rez")
    # What a create killed half-way can leave: no length, room allocated.
    open(rez, "wb").close()
    run("fallocate", "--keep-size", "--length", str(100 * MIB), rez)
    check(os.stat(rez).st_size == 0 and allocated(rez) >= 100 * MIB, "the test's file holds no room")
    filler = os.path.join(disk.mount, "filler")
    fill_to(filler, 150 * MIB)
    guard = Guard(program, folder, "--below", "200Mb", "--size", "100Mb")
    try:
        check(guard.wait_for(r"^guard: released Rez\.rez in ") is not None, "no release of the room it held")
        check(allocated(rez) == 0, f"Rez.rez still holds {allocated(rez)} bytes")
    finally:
        guard.stop()
        os.unlink(filler)


def never_fit(program, disk, folder, _log):
    size = os.statvfs(disk.mount).f_blocks * os.statvfs(disk.mount).f_frsize
    for options in (["--below", "100Mb", "--size", "9223372036854775800Byte"],
                    ["--below", "1Mb", "--size", "5Gb"],
                    ["--below", "95%", "--size", "100Mb"],
                    ["--below", "1Mb", "--size", "100Mb", "--keep", "200Mb"]):
        done = subprocess.run([program, "-C", folder, "guard", *options], capture_output=True, text=True,
                              timeout=WAIT, stdin=subprocess.DEVNULL)
        what = " ".join(options)
        check(done.returncode == 2, f"{what}: exit {done.returncode}")
        check(re.fullmatch(r"tuvra-cli: [^\n]*\d{4,} bytes[^\n]*\n", done.stderr) is not None,
              f"{what}: {done.stderr!r} gives no figures")
        if "--keep" not in options:
            check(str(size) in done.stderr, f"{what}: {done.stderr!r} does not name the file system's {size}")
        check(done.stdout == "", f"{what}: {done.stdout!r}")
        check(not os.path.exists(os.path.join(folder, "Rez.rez")), f"{what}: a Rez.rez was made")


def still_says_once(guard, what):
    """The guard, left to try again many times, still runs and has said
    one line."""
    guard.drain(2)
    check(guard.process.poll() is None, f"{what}: the guard ended")
    check(len(guard.err) == 1, f"{what}: {len(guard.err)} lines on standard error")


def no_room(program, disk, folder, log):
    filler = os.path.join(disk.mount, "filler")
    fill_to(filler, 250 * MIB)
    guard = Guard(program, folder, "--below", "200Mb", "--size", "100Mb", "--settle", "0.1",
                  "--exec", alert_logger(log))
    try:
        line = guard.wait_for(r"^tuvra-cli: no room for \S*Rez\.rez now: \d+ bytes available, "
                              rf"{200 * MIB + reserve_of(100)} bytes needed", "err")
        check(line is not None, "no line for the want of room")
        alert = wait_for_alert(log, "cannot-hold")
        check(alert is not None and alert[1] == "0" and alert[3] == folder, f"the cannot-hold alert: {alert}")
        still_says_once(guard, "no room")
        os.unlink(filler)
        check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "no reserve once the room was back")
    finally:
        guard.stop()
        if os.path.exists(filler):
            os.unlink(filler)


def unwritable(program, disk, folder, log):
    os.chmod(folder, 0o555)
    # A copy the user nobody can run, wherever the build lies.
    mine = os.path.join(disk.mount, "tuvra-cli")
    shutil.copy(program, mine)
    os.chmod(mine, 0o755)
    guard = Guard(mine, folder, "--below", "100Mb", "--size", "100Mb", "--settle", "0.1",
                  "--exec", alert_logger(log), user=NOBODY)
    try:
        line = guard.wait_for(rf"^tuvra-cli: cannot create {re.escape(folder)}/Rez\.rez: Permission denied\.$", "err")
        check(line is not None, "no line naming the file and the reason")
        check(wait_for_alert(log, "cannot-hold") is not None, "no cannot-hold alert")
        still_says_once(guard, "unwritable")
        os.chmod(folder, 0o777)
        check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "no reserve once the folder was writable")
    finally:
        guard.stop()


def folder_removed(program, _disk, folder, log):
    guard = Guard(program, folder, "--below", "100Mb", "--size", "50Mb", "--exec", alert_logger(log))
    try:
        check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the reserve was not created")
        shutil.rmtree(folder)
        check(guard.exit_code() == 1, f"the guard gave {guard.process.returncode}")
        check(len(guard.err) == 1 and folder in guard.err[0], f"its lines: {guard.err}")
        check(wait_for_alert(log, "error") is not None, "no error alert")
    finally:
        guard.stop()


def wobbling(program, disk, folder, _log):
    length = reserve_of(200)
    mark = available(disk.mount) - length - 50 * MIB
    guard = Guard(program, folder, "--below", f"{mark}Byte", "--size", "200Mb", "--settle", "1")
    wobble = os.path.join(disk.mount, "wobble")
    try:
        check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the reserve was not created")
        # 100 MB over the mark each time the reserve is back.
        settle = 1
        for round in range(3):
            fill_to(wobble, mark - 50 * MIB)
            check(guard.wait_for(r"^guard: released Rez\.rez down to") is not None, f"round {round}: no release")
            released = time.monotonic()
            os.unlink(wobble)
            check(guard.wait_for(r"^guard: created Rez\.rez") is not None, f"round {round}: no create")
            settle *= 2
            took = time.monotonic() - released
            print(f"round {round}: created again after {took:.1f} s", flush=True)
            check(took >= settle * 0.95, f"round {round}: created again after {took:.1f} s, not {settle} s")
    finally:
        guard.stop()
        if os.path.exists(wobble):
            os.unlink(wobble)


def create_overtaken(program, disk, folder, _log):
    """Another writer takes the space below the mark while the guard's own
    create is held at its first write: the create stops and gives back the
    room it had allocated past what it wrote."""
    rez = os.path.join(folder, "Rez.rez")
    filler = os.path.join(disk.mount, "filler")
    with write_gate.WriteGate(GATE_MODULE, "Rez.rez") as gate:
        guard = Guard(program, folder, "--below", "200Mb", "--size", "200Mb", env=gate.environment())
        try:
            gate.wait_until_reached(guard.process.poll)
            fill_to(filler, 150 * MIB)
            gate.open()
            check(guard.wait_for(r"^guard: stopped creating Rez\.rez: the space available fell below ") is not None,
                  "the create did not stop")
            length = os.stat(rez).st_size
            check(length < reserve_of(200) and allocated(rez) <= length + MIB,
                  f"Rez.rez of {length} bytes holds {allocated(rez)}")
        finally:
            guard.stop()
            if os.path.exists(filler):
                os.unlink(filler)


def journal(program, disk, folder, _log):
    """Each line with sd-daemon's priority where JOURNAL_STREAM names the
    stream: releases at warning, errors at error, the rest at info."""
    guard = Guard(program, folder, "--below", "100Mb", "--size", "50Mb", "--keep", "0", "--exec", "exit 3",
                  journal=True)
    filler = os.path.join(disk.mount, "filler")
    try:
        check(guard.wait_for(r"^<6>guard: created Rez\.rez") is not None, "no create at info")
        check(guard.wait_for(r"^<3>tuvra-cli: the alert for create exited with 3\.$") is not None,
              "no failed alert at error")
        fill_to(filler, 50 * MIB)
        check(guard.wait_for(r"^<4>guard: released Rez\.rez in ") is not None, "no release at warning")
        check(all(re.match(r"<[346]>", line) for line in guard.out), f"lines without a priority: {guard.out}")
    finally:
        guard.stop()
        os.unlink(filler)


def main():
    global GATE_MODULE
    program, fs, case = sys.argv[1:4]
    GATE_MODULE = sys.argv[4] if len(sys.argv) > 4 else None
    need_root(f"mkfs.{fs}", "fallocate", "dd")
    build = os.path.dirname(os.path.abspath(program))
    cases = {"fill": case_fill, "stages": case_stages, "speed": case_speed, "table": case_table}
    with tempfile.TemporaryDirectory(prefix=f"cli-guard-{case}-{fs}.", dir=build) as work, \
            SmallDisk(work, fs, IMAGE) as disk:
        cases[case](program, disk, fs)
    finish()


if __name__ == "__main__":
    main()
