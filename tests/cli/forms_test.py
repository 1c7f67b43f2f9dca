#!/usr/bin/python3
"""The forms of tuvra-cli and their outcomes, on the real program.

  forms      the table of forms: sizes, units in any case, shares, bad
             amounts, a missing unit, unknown words, -C; the exit codes, the
             texts on each stream and the file left behind
  refusals   a symbolic link, a directory or a FIFO named Rez.rez: exit 1
             with "File access denied." and the thing left as it was
  status     status and status --json after a create and after a release,
             against stat(2) and statvfs(2)
  progress   on a terminal a create shows its ten steps on standard error
  signals    SIGTERM, SIGINT and SIGHUP during a create: exit 0, the bytes
             written kept, all of value 2, no room held past them

Usage: forms_test.py PROGRAM LOCALE_DIR CASE
"""

import json
import os
import pty
import re
import select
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

MIB = 1 << 20
USAGE = ("usage: tuvra-cli [-C DIR] create SIZE | release | status [--json] | "
         "guard --below MARK --size SIZE [--keep PART] [--every SECONDS] [--settle SECONDS] [--exec COMMAND] [--metrics FILE]\n")
CREATED = "Место зарезервировано!\n"
RELEASED = "Удалён резервирующий файл\n"



def reserved(count):
    # Ten chunks of a tenth each; the rest of the count is not written.
    return count // 10 * 10


def run(program, args, cwd, env=None):
    return subprocess.run([program, *args], cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=120, stdin=subprocess.DEVNULL)


def share_of_fs(path, percent):
    fs = os.statvfs(path)
    return int(fs.f_blocks * fs.f_frsize * percent / 100)


def case_forms(program, locales, work):
    c_env = dict(os.environ, LC_ALL="C")
    # glibc 2.36's newlocale loses its copy of LOCPATH, which only this test
    # sets; LeakSanitizer is told so.
    suppressions = os.path.join(work, "lsan.supp")
    with open(suppressions, "w") as f:
        f.write("leak:__argz_add_sep\nleak:__argz_create_sep\n")
    ru_env = dict(os.environ, LC_ALL="ru_RU.UTF-8", LOCPATH=locales,
                  LSAN_OPTIONS=f"suppressions={suppressions}:print_suppressions=0")
    other = os.path.join(work, "other")
    os.mkdir(other)
    # Columns: arguments, environment, exit code, standard output, standard
    # error (a pattern), the length of Rez.rez after it (None: no file; a
    # pair: within those bounds).
    usage = lambda reason: re.escape(f"tuvra-cli: {reason}\n") + re.escape(USAGE)
    tiny = share_of_fs(work, 1e-4)
    table = [
        (["create", "5Mb"], c_env, 0, CREATED, "", reserved(5 * MIB)),
        (["create", "5", "Mb"], c_env, 0, CREATED, "", reserved(5 * MIB)),
        (["create", "5 Mb"], c_env, 0, CREATED, "", reserved(5 * MIB)),
        (["create", "3mb"], c_env, 0, CREATED, "", reserved(3 * MIB)),
        (["create", "3 MB"], c_env, 0, CREATED, "", reserved(3 * MIB)),
        (["create", "2kB"], c_env, 0, CREATED, "", reserved(2048)),
        (["create", "2", "KB"], c_env, 0, CREATED, "", reserved(2048)),
        (["create", "100Byte"], c_env, 0, CREATED, "", 100),
        (["create", "100 BYTE"], c_env, 0, CREATED, "", 100),
        (["create", "1e1", "kb"], c_env, 0, CREATED, "", 10240),
        (["create", "1.5Mb"], c_env, 0, CREATED, "", reserved(3 * MIB // 2)),
        (["create", "1,5Mb"], ru_env, 0, CREATED, "", reserved(3 * MIB // 2)),
        (["create", "0.001gb"], c_env, 0, CREATED, "", reserved(int(0.001 * 1024 * MIB))),
        # A count under ten gives an empty file, as in the window.
        (["create", "9Byte"], c_env, 0, CREATED, "", 0),
        (["create", "1e-4%"], c_env, 0, CREATED, "", (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create", "1e-4", "%"], c_env, 0, CREATED, "", (reserved(tiny) - 10, reserved(tiny) + 10)),
        # Bad amounts: the window's texts, and the earlier file stays.
        (["create", "1,5Mb"], c_env, 1, "", re.escape("tuvra-cli: '1,5' is not a valid floating point value.\n"),
         (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create", "1.5Mb"], ru_env, 1, "", re.escape("tuvra-cli: '1.5' is not a valid floating point value.\n"),
         (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create", "abcMb"], c_env, 1, "", re.escape("tuvra-cli: 'abc' is not a valid floating point value.\n"),
         (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create", "Gb"], c_env, 1, "", re.escape("tuvra-cli: '' is not a valid floating point value.\n"),
         (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create", "1e30Gb"], c_env, 1, "", re.escape("tuvra-cli: Invalid floating point operation.\n"),
         (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create", "1e5000Gb"], c_env, 1, "", re.escape("tuvra-cli: '1e5000' is not a valid floating point value.\n"),
         (reserved(tiny) - 10, reserved(tiny) + 10)),
        # An amount without a unit is refused, never read as the window's 1/1024.
        (["create", "5000"], c_env, 2, "", usage("'5000' has no unit: write Gb, Mb, Kb, Byte or % after the amount"),
         (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create", "1e3"], c_env, 2, "", usage("'1e3' has no unit: write Gb, Mb, Kb, Byte or % after the amount"),
         (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create", "5Tb"], c_env, 2, "", usage("unknown unit 'Tb': write Gb, Mb, Kb, Byte or %"),
         (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create", "5", "Tb"], c_env, 2, "", usage("'5' has no unit: write Gb, Mb, Kb, Byte or % after the amount"),
         (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create"], c_env, 2, "", usage("create needs an amount and a unit"), (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["create", "5", "Mb", "now"], c_env, 2, "", usage("unknown word 'now'"), (reserved(tiny) - 10, reserved(tiny) + 10)),
        (["release"], c_env, 0, RELEASED, "", 0),
        (["release", "now"], c_env, 2, "", usage("unknown word 'now'"), 0),
        (["status", "--yaml"], c_env, 2, "", usage("unknown word '--yaml'"), 0),
        (["frob"], c_env, 2, "", usage("unknown command 'frob'"), 0),
        ([], c_env, 2, "", usage("no command given"), 0),
        (["-C"], c_env, 2, "", usage("-C needs a value"), 0),
        (["guard", "--below", "1Mb"], c_env, 2, "", usage("guard needs --below MARK and --size SIZE"), 0),
        (["guard", "--below", "1Mb", "--size", "1Mb", "--every", "0"], c_env, 2, "",
         usage("--every takes seconds from 0.001 to 86400, not '0'"), 0),
        (["guard", "--below", "1", "--size", "1Mb"], c_env, 2, "",
         usage("'1' has no unit: write Gb, Mb, Kb, Byte or % after the amount"), 0),
        (["guard", "--below", "1Mb", "--size", "1Mb", "--loud"], c_env, 2, "", usage("unknown word '--loud'"), 0),
        (["--help"], c_env, 0, USAGE, "", 0),
        # -C works in the folder named, and leaves this one alone.
        (["-C", other, "create", "1Mb"], c_env, 0, CREATED, "", 0),
        (["-C", os.path.join(work, "missing"), "create", "1Mb"], c_env, 1, "",
         re.escape(f"tuvra-cli: {os.path.join(work, 'missing')}: No such file or directory.\n"), 0),
    ]
    rez = os.path.join(work, "Rez.rez")
    for args, env, code, out, err, length in table:
        name = " ".join(args) + (" (ru_RU)" if env is ru_env else "")
        result = run(program, args, work, env)
        check(result.returncode == code, f"{name}: exit {result.returncode}, expected {code}")
        check(result.stdout == out, f"{name}: stdout {result.stdout!r}, expected {out!r}")
        check(re.fullmatch(err, result.stderr) is not None, f"{name}: stderr {result.stderr!r}, expected /{err}/")
        size = os.stat(rez).st_size if os.path.exists(rez) else None
        if isinstance(length, tuple):
            check(size is not None and length[0] <= size <= length[1], f"{name}: Rez.rez of {size}, expected {length}")
        else:
            check(size == length, f"{name}: Rez.rez of {size}, expected {length}")
    other_rez = os.path.join(other, "Rez.rez")
    check(os.path.exists(other_rez) and os.stat(other_rez).st_size == reserved(MIB), "-C: Rez.rez of 1 Mb in the other folder")


def case_refusals(program, locales, work):
    rez = os.path.join(work, "Rez.rez")
    target = os.path.join(work, "target")
    with open(target, "wb") as f:
        f.write(b"keep")
    makers = [
        ("symbolic link", lambda: os.symlink(target, rez)),
        ("directory", lambda: os.mkdir(rez)),
        ("FIFO", lambda: os.mkfifo(rez)),
    ]
    for kind, make in makers:
        make()
        before = os.lstat(rez)
        for args in (["create", "1Mb"], ["release"], ["status"], ["status", "--json"]):
            result = run(program, args, work)
            name = f"{kind}: {' '.join(args)}"
            check(result.returncode == 1, f"{name}: exit {result.returncode}, expected 1")
            check(result.stdout == "", f"{name}: stdout {result.stdout!r}")
            check(result.stderr == "tuvra-cli: File access denied.\n", f"{name}: stderr {result.stderr!r}")
            after = os.lstat(rez)
            check((after.st_mode, after.st_ino, after.st_size) == (before.st_mode, before.st_ino, before.st_size),
                  f"{name}: Rez.rez changed")
        if os.path.isdir(rez) and not os.path.islink(rez):
            os.rmdir(rez)
        else:
            os.unlink(rez)
    with open(target, "rb") as f:
        check(f.read() == b"keep", "the link's target changed")


def status_of(program, work, json_form):
    result = run(program, ["status", "--json"] if json_form else ["status"], work)
    check(result.returncode == 0 and result.stderr == "", f"status: exit {result.returncode}, {result.stderr!r}")
    if json_form:
        return json.loads(result.stdout)
    fields = {}
    for line in result.stdout.splitlines():
        key, _, value = line.partition(": ")
        fields[key] = value if key == "path" else (None if value == "none" else int(value))
    return fields


def case_status(program, locales, work):
    rez = os.path.join(work, "Rez.rez")
    for json_form in (True, False):
        form = "status --json" if json_form else "status"
        status = status_of(program, work, json_form)
        check(status["length"] is None and status["allocated"] is None, f"{form} without a file: {status}")
        for args in (["create", "7Mb"], ["release"]):
            check(run(program, args, work).returncode == 0, f"{' '.join(args)} failed")
            before = os.statvfs(work)
            status = status_of(program, work, json_form)
            after = os.statvfs(work)
            st = os.stat(rez)
            name = f"{form} after {args[0]}"
            check(sorted(status) == ["allocated", "fs_available", "fs_size", "length", "path"], f"{name}: keys {sorted(status)}")
            check(status["path"] == os.path.realpath(rez), f"{name}: path {status['path']}")
            check(status["length"] == st.st_size, f"{name}: length {status['length']}, stat says {st.st_size}")
            check(status["allocated"] == st.st_blocks * 512, f"{name}: allocated {status['allocated']}, stat says {st.st_blocks * 512}")
            check(status["fs_size"] == before.f_blocks * before.f_frsize, f"{name}: fs_size {status['fs_size']}")
            # Other programs write on this file system too.
            low = min(before.f_bavail, after.f_bavail) * before.f_frsize - 256 * MIB
            high = max(before.f_bavail, after.f_bavail) * before.f_frsize + 256 * MIB
            check(low <= status["fs_available"] <= high, f"{name}: fs_available {status['fs_available']}")
            if args[0] == "create":
                check(st.st_size == reserved(7 * MIB) and st.st_blocks * 512 >= st.st_size, f"{name}: {st}")
        os.unlink(rez)


def read_terminal(fd, until, limit):
    text = b""
    end = time.monotonic() + limit
    while until not in text and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            text += chunk
    return text


def start_on_terminal(program, args, work):
    master, slave = pty.openpty()
    process = subprocess.Popen([program, *args], cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=slave, text=False)
    os.close(slave)
    return process, master


def case_progress(program, locales, work):
    process, master = start_on_terminal(program, ["create", "20Mb"], work)
    out, _ = process.communicate(timeout=120)
    shown = read_terminal(master, b"100%\r\n", 10)
    os.close(master)
    check(process.returncode == 0 and out.decode() == CREATED, f"create on a terminal: {process.returncode}, {out!r}")
    steps = re.findall(rb"\r *(\d+)%", shown)
    check(steps == [str(p).encode() for p in range(10, 101, 10)], f"the steps shown: {shown!r}")
    check(shown.endswith(b"\r\n"), f"the progress line is not ended: {shown!r}")


def case_signals(program, locales, work):
    rez = os.path.join(work, "Rez.rez")
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        name = signal.Signals(sig).name
        # Large enough that the create is still writing after its second step.
        process, master = start_on_terminal(program, ["create", "2Gb"], work)
        seen = read_terminal(master, b"20%", 60)
        process.send_signal(sig)
        try:
            out, _ = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            out, _ = process.communicate()
        os.close(master)
        st = os.stat(rez)
        check(b"20%" in seen, f"{name}: the create showed no second step: {seen!r}")
        check(process.returncode == 0, f"{name}: exit {process.returncode}, expected 0")
        check(out == b"", f"{name}: stdout {out!r}")
        check(0 < st.st_size < reserved(2048 * MIB), f"{name}: {st.st_size} bytes kept")
        check(st.st_blocks * 512 <= st.st_size + 16 * MIB, f"{name}: {st.st_blocks * 512} bytes held for {st.st_size}")
        with open(rez, "rb") as f:
            for offset in (0, st.st_size // 2, st.st_size - 1):
                f.seek(offset)
                check(f.read(1) == b"\x02", f"{name}: the byte at {offset} is not 2")
        os.unlink(rez)


def main():
    program, locales, case = sys.argv[1:4]
    build = os.path.dirname(os.path.abspath(program))
    with tempfile.TemporaryDirectory(prefix="cli-forms.", dir=build) as work:
        globals()[f"case_{case}"](program, locales, work)
    finish()


if __name__ == "__main__":
    main()
