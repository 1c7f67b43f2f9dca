#!/usr/bin/python3
"""The forms of tuvra-cli and their outcomes, on the real program.

  forms      the table of forms: the size words and their readings under the
             C and a Russian locale, refusals up front, options where getopt
             reads them, --help, -V, -C; the exit codes, the texts on each
             stream in English and in Russian, and the file left behind
  refusals   a symbolic link, a directory or a FIFO named Rez.rez: exit 1
             naming the file, and the thing left as it was; a Rez.rez that
             another program holds locked
  status     status, status --json and status --metrics after a create and
             after a release, against stat(2) and statvfs(2); a folder whose
             name is not UTF-8; promtool check metrics
  progress   on a terminal a create shows its ten steps on standard error
  signals    SIGTERM, SIGINT and SIGHUP during a create, held at the write
             gate: exit 128 + the signal, one line with the bytes kept, all
             of value 2, no room held past them
  faults     closed standard descriptors, a file-size limit

Usage: forms_test.py PROGRAM LOCALE_DIR GATE_MODULE CASE
"""

import fcntl
import json
import os
import pty
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The shared modules beside this script and the gate's, read where they
# are, no bytecode written into the source tree.
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.dont_write_bytecode = True
from verdict import check, finish  # noqa: E402
import write_gate  # noqa: E402

KIB = 1 << 10
MIB = 1 << 20
GIB = 1 << 30
CREATED = "Space reserved!\n"
RELEASED = "Reserve file emptied\n"
CREATED_RU = "Место зарезервировано!\n"
RELEASED_RU = "Удалён резервирующий файл\n"
TRY = "Try 'tuvra-cli --help' for more information.\n"
TRY_RU = "Попробуйте 'tuvra-cli --help' для получения более подробной информации.\n"
WORDS = "B, K, M, G, T, KiB, MiB, GiB, TiB, Kb, Mb, Gb, Byte or %"


def reserved(count):
    # Ten chunks of a tenth each; the rest of the count is not written.
    return count // 10 * 10


def run(program, args, cwd, env=None, **kwargs):
    return subprocess.run([program, *args], cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=120, stdin=subprocess.DEVNULL, **kwargs)


def share_of_fs(path, percent):
    fs = os.statvfs(path)
    return int(fs.f_blocks * fs.f_frsize * percent / 100)


def environments(locales, work):
    """The C locale, and Russian from the run-time tests' own locale."""
    c_env = dict(os.environ, LC_ALL="C")
    c_env.pop("LANGUAGE", None)
    # glibc 2.36's newlocale loses its copy of LOCPATH, which only this test
    # sets; LeakSanitizer is told so.
    suppressions = os.path.join(work, "lsan.supp")
    with open(suppressions, "w") as f:
        f.write("leak:__argz_add_sep\nleak:__argz_create_sep\n")
    ru_env = dict(c_env, LC_ALL="ru_RU.UTF-8", LOCPATH=locales,
                  LSAN_OPTIONS=f"suppressions={suppressions}:print_suppressions=0")
    return c_env, ru_env


def usage(reason, tail=TRY):
    return re.escape(f"tuvra-cli: {reason}\n") + re.escape(tail)


def case_forms(program, locales, gate, work):
    c_env, ru_env = environments(locales, work)
    other = os.path.join(work, "other")
    os.mkdir(other)
    tiny = share_of_fs(work, 1e-4)
    near_tiny = (reserved(tiny) - 10, reserved(tiny) + 10)
    whole = reserved(share_of_fs(work, 100))
    # Columns: arguments, environment, exit code, standard output (a text,
    # or a pattern), standard error (a pattern), the length of Rez.rez after
    # it (None: no file; a pair: within those bounds).
    table = [
        # The size words: powers of 1024, the window's words, bytes.
        (["create", "5M"], c_env, 0, CREATED, "", reserved(5 * MIB)),
        (["create", "5", "MiB"], c_env, 0, CREATED, "", reserved(5 * MIB)),
        (["create", "5 Mb"], c_env, 0, CREATED, "", reserved(5 * MIB)),
        (["create", "3mb"], c_env, 0, CREATED, "", reserved(3 * MIB)),
        (["create", "3m"], c_env, 0, CREATED, "", reserved(3 * MIB)),
        (["create", "2K"], c_env, 0, CREATED, "", reserved(2 * KIB)),
        (["create", "2 KiB"], c_env, 0, CREATED, "", reserved(2 * KIB)),
        (["create", "2kb"], c_env, 0, CREATED, "", reserved(2 * KIB)),
        (["create", "0.004G"], c_env, 0, CREATED, "", reserved(int(0.004 * GIB))),
        (["create", "0.004GiB"], c_env, 0, CREATED, "", reserved(int(0.004 * GIB))),
        (["create", "100Byte"], c_env, 0, CREATED, "", 100),
        (["create", "100 BYTE"], c_env, 0, CREATED, "", 100),
        (["create", "100B"], c_env, 0, CREATED, "", 100),
        (["create", "1e1", "kb"], c_env, 0, CREATED, "", 10 * KIB),
        (["create", "1e-4%"], c_env, 0, CREATED, "", near_tiny),
        (["create", "1e-4", "%"], c_env, 0, CREATED, "", near_tiny),
        # Either decimal mark, whatever the locale.
        (["create", "1.5M"], c_env, 0, CREATED, "", reserved(3 * MIB // 2)),
        (["create", "1,5M"], c_env, 0, CREATED, "", reserved(3 * MIB // 2)),
        (["create", "2.5Mb"], ru_env, 0, CREATED_RU, "", reserved(5 * MIB // 2)),
        (["create", "2,5Mb"], ru_env, 0, CREATED_RU, "", reserved(5 * MIB // 2)),
        (["create", "3K"], ru_env, 0, CREATED_RU, "", reserved(3 * KIB)),
        (["create", "0,5", "MiB"], ru_env, 0, CREATED_RU, "", reserved(MIB // 2)),
        (["create", "2.5Mb"], c_env, 0, CREATED, "", reserved(5 * MIB // 2)),
        # Refused up front (exit 2), the earlier file kept.
        (["create", "5GB"], c_env, 2, "",
         usage("'5GB' is ambiguous: fallocate and truncate read GB as 5000000000 bytes (powers of 1000), the "
               "window's Gb is 5368709120 (powers of 1024); write 5G or 5GiB for 5368709120 bytes, or "
               "5000000000B for 5000000000"), reserved(5 * MIB // 2)),
        (["create", "1,5MB"], c_env, 2, "", ".*'1,5MB' is ambiguous: .* 1500000 bytes .* 1572864 .*",
         reserved(5 * MIB // 2)),
        (["create", "1kB"], c_env, 2, "", ".*'1kB' is ambiguous: .* 1000 bytes .* 1024 .*", reserved(5 * MIB // 2)),
        (["create", "1TB"], c_env, 2, "", ".*'1TB' is ambiguous: .* 1000000000000 bytes .* 1099511627776 .*",
         reserved(5 * MIB // 2)),
        (["create", "-5Gb"], c_env, 2, "", usage("'-5Gb': a size must be above zero"), reserved(5 * MIB // 2)),
        (["create", "--", "-5Gb"], c_env, 2, "", usage("'-5Gb': a size must be above zero"), reserved(5 * MIB // 2)),
        (["create", "0Gb"], c_env, 2, "", usage("'0Gb': a size must be above zero"), reserved(5 * MIB // 2)),
        (["create", "0%"], c_env, 2, "", usage("'0%': a size must be above zero"), reserved(5 * MIB // 2)),
        (["create", "200%"], c_env, 2, "", usage("'200%': a share is at most 100%"), reserved(5 * MIB // 2)),
        (["create", "9Byte"], c_env, 2, "",
         usage("'9Byte' is 9 bytes: Rez.rez holds ten chunks of a tenth of the size, so under 10 bytes it would "
               "be empty"), reserved(5 * MIB // 2)),
        (["create", "1e-18%"], c_env, 2, "", ".*'1e-18%' is 0 bytes of this file system.*", reserved(5 * MIB // 2)),
        (["create", "abcMb"], c_env, 2, "", usage(f"unknown unit 'abcMb': write one of {WORDS}"),
         reserved(5 * MIB // 2)),
        (["create", "Gb"], c_env, 2, "", usage("'' is not a valid floating point value"), reserved(5 * MIB // 2)),
        (["create", "1e30Gb"], c_env, 2, "", usage("'1e30Gb': Invalid floating point operation"),
         reserved(5 * MIB // 2)),
        (["create", "1e5000Gb"], c_env, 2, "", usage("'1e5000' is not a valid floating point value"),
         reserved(5 * MIB // 2)),
        (["create", "5000"], c_env, 2, "", usage(f"'5000' has no unit: write one of {WORDS} after the number"),
         reserved(5 * MIB // 2)),
        (["create", "5Tb"], c_env, 2, "", usage(f"unknown unit 'Tb': write one of {WORDS}"), reserved(5 * MIB // 2)),
        (["create"], c_env, 2, "", usage("create needs a size, such as 5G"), reserved(5 * MIB // 2)),
        (["create", "5", "Mb", "now"], c_env, 2, "", usage("unexpected word 'now'"), reserved(5 * MIB // 2)),
        # More than the file system can give: exit 1 with both figures,
        # nothing written.
        (["create", "100%"], c_env, 1, "",
         re.escape(f"tuvra-cli: Rez.rez: {whole} bytes do not fit: the file system can give ") + r"\d+ \(\d+ "
         r"available, \d+ held by Rez\.rez\)\n", reserved(5 * MIB // 2)),
        (["release"], c_env, 0, RELEASED, "", 0),
        (["release", "now"], c_env, 2, "", usage("unexpected word 'now'"), 0),
        (["status", "--yaml"], c_env, 2, "", usage("unrecognized option '--yaml'"), 0),
        (["status", "--json", "--metrics"], c_env, 2, "", usage("status takes --json or --metrics, not both"), 0),
        (["create", "1M", "--json"], c_env, 2, "", usage("create has no option '--json'"), 0),
        (["frob"], c_env, 2, "", usage("unknown command 'frob'"), 0),
        ([], c_env, 2, "", usage("no command given"), 0),
        (["-C"], c_env, 2, "", usage("option '-C' needs a value"), 0),
        (["-C", "", "create", "1M"], c_env, 2, "", usage("-C needs a folder, not an empty name"), 0),
        (["guard", "--below", "1Mb"], c_env, 2, "", usage("guard needs --below MARK and --size SIZE"), 0),
        (["guard", "--below", "1Mb", "--size", "1Mb", "--every", "0"], c_env, 2, "",
         usage("--every takes a duration from 0.001 s to 86400 s (such as 0.5, 500ms, 2m), not '0'"), 0),
        (["guard", "--below", "1", "--size", "1Mb"], c_env, 2, "",
         usage(f"'1' has no unit: write one of {WORDS} after the number"), 0),
        (["guard", "--below", "1Mb", "--size", "1Mb", "--loud"], c_env, 2, "", usage("unrecognized option '--loud'"), 0),
        # Help and version on standard output.
        (["--help"], c_env, 0, re.compile(r"Usage:\n tuvra-cli \[-C DIR\] create SIZE\n.*Sizes: .* KiB.*KB, MB, GB "
                                          r"and TB are refused.*Exit status:.*130.*man tuvra-cli\n", re.S), "", 0),
        (["create", "--help"], c_env, 0, re.compile(r"Usage:\n tuvra-cli \[-C DIR\] create SIZE\n\n.*", re.S), "", 0),
        (["guard", "--below", "x", "--help"], c_env, 0,
         re.compile(r"Usage:\n tuvra-cli \[-C DIR\] guard --below MARK.*--every DURATION.*", re.S), "", 0),
        (["-V"], c_env, 0, "tuvra-cli (tuvra) 1.0\n", "", 0),
        (["status", "--version"], c_env, 0, "tuvra-cli (tuvra) 1.0\n", "", 0),
        # -C and options in any place: in the folder named, this one alone.
        (["-C", other, "create", "1M"], c_env, 0, CREATED, "", 0),
        (["create", "2M", "-C", other], c_env, 0, CREATED, "", 0),
        ([f"--directory={other}", "create", "--", "3M"], c_env, 0, CREATED, "", 0),
        (["-C", os.path.join(work, "missing"), "create", "1Mb"], c_env, 1, "",
         re.escape(f"tuvra-cli: {os.path.join(work, 'missing')}: No such file or directory.\n"), 0),
        # The Russian texts under a Russian locale; English by default.
        (["release"], ru_env, 0, RELEASED_RU, "", 0),
        (["create", "5000"], ru_env, 2, "",
         usage(f"в '5000' нет единицы: напишите после числа одну из {WORDS}", TRY_RU), 0),
        (["--help"], ru_env, 0, re.compile(r"Использование:\n.*Коды выхода:.*man tuvra-cli\n", re.S), "", 0),
        (["create", "1,5GB"], ru_env, 2, "",
         ".*'1,5GB' неоднозначно: fallocate и truncate читают GB как 1500000000 байт .* 1610612736 .*", 0),
        (["create", "100%"], ru_env, 1, "",
         re.escape(f"tuvra-cli: Rez.rez: {whole} байт не помещаются: файловая система может дать ") + ".*", 0),
        (["release"], dict(c_env, LC_ALL="", LANG="", LANGUAGE="ru"), 0, RELEASED, "", 0),
    ]
    rez = os.path.join(work, "Rez.rez")
    for args, env, code, out, err, length in table:
        name = " ".join(args) + (" (ru_RU)" if env is ru_env else "")
        result = run(program, args, work, env)
        check(result.returncode == code, f"{name}: exit {result.returncode}, expected {code}")
        if isinstance(out, str):
            check(result.stdout == out, f"{name}: stdout {result.stdout!r}, expected {out!r}")
        else:
            check(out.fullmatch(result.stdout) is not None, f"{name}: stdout {result.stdout!r}, expected /{out.pattern}/")
        check(re.fullmatch(err, result.stderr, re.S) is not None, f"{name}: stderr {result.stderr!r}, expected /{err}/")
        size = os.stat(rez).st_size if os.path.exists(rez) else None
        if isinstance(length, tuple):
            check(size is not None and length[0] <= size <= length[1], f"{name}: Rez.rez of {size}, expected {length}")
        else:
            check(size == length, f"{name}: Rez.rez of {size}, expected {length}")
    other_rez = os.path.join(other, "Rez.rez")
    check(os.path.exists(other_rez) and os.stat(other_rez).st_size == reserved(3 * MIB),
          "-C: Rez.rez of the last create in the other folder")


def case_refusals(program, locales, gate, work):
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
        for args in (["create", "1Mb"], ["release"], ["status"], ["status", "--json"], ["status", "--metrics"]):
            result = run(program, args, work)
            name = f"{kind}: {' '.join(args)}"
            check(result.returncode == 1, f"{name}: exit {result.returncode}, expected 1")
            check(result.stdout == "", f"{name}: stdout {result.stdout!r}")
            check(re.fullmatch(r"tuvra-cli: Rez\.rez: File access denied( \(.+\))?\.?\n", result.stderr) is not None,
                  f"{name}: stderr {result.stderr!r}")
            after = os.lstat(rez)
            check((after.st_mode, after.st_ino, after.st_size) == (before.st_mode, before.st_ino, before.st_size),
                  f"{name}: Rez.rez changed")
        if os.path.isdir(rez) and not os.path.islink(rez):
            os.rmdir(rez)
        else:
            os.unlink(rez)
    with open(target, "rb") as f:
        check(f.read() == b"keep", "the link's target changed")
    # Another program holds the lock an operation takes: the window's code,
    # the file, and who is in the way; the file as it was.
    check(run(program, ["create", "1M"], work).returncode == 0, "create 1M failed")
    with open(rez, "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        for args in (["create", "2M"], ["release"]):
            result = run(program, ["-C", work, *args], "/")
            name = f"locked: {' '.join(args)}"
            check(result.returncode == 1, f"{name}: exit {result.returncode}, expected 1")
            expected = f"tuvra-cli: {rez}: I/O error 32 (another program is creating or releasing it)\n"
            check(result.stderr == expected, f"{name}: stderr {result.stderr!r}, expected {expected!r}")
            check(os.stat(rez).st_size == reserved(MIB), f"{name}: Rez.rez changed")


def status_of(program, work, form):
    result = run(program, ["status", *form], work)
    check(result.returncode == 0 and result.stderr == "", f"status: exit {result.returncode}, {result.stderr!r}")
    if form == ["--json"]:
        return json.loads(result.stdout)
    fields = {}
    if form == ["--metrics"]:
        names = {"tuvra_reserve_length_bytes": "length", "tuvra_reserve_allocated_bytes": "allocated",
                 "tuvra_filesystem_size_bytes": "fs_size", "tuvra_filesystem_available_bytes": "fs_available"}
        for line in result.stdout.splitlines():
            match = re.fullmatch(r'(\w+)\{folder="(.*)"\} (-?\d+)', line)
            if match:
                fields[names[match[1]]] = int(match[3])
                fields["path"] = os.path.join(match[2], "Rez.rez")
        promtool(result.stdout, "status --metrics")
        return fields
    for line in result.stdout.splitlines():
        key, _, value = line.partition(": ")
        fields[key] = value if key == "path" else (None if value == "none" else int(value))
    return fields


def promtool(text, what):
    checked = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True, timeout=60)
    check(checked.returncode == 0 and checked.stdout + checked.stderr == "",
          f"{what}: promtool check metrics: {checked.returncode} {checked.stdout!r} {checked.stderr!r}")


def case_status(program, locales, gate, work):
    rez = os.path.join(work, "Rez.rez")
    for form in (["--json"], [], ["--metrics"]):
        name = " ".join(["status", *form])
        status = status_of(program, work, form)
        missing = 0 if form == ["--metrics"] else None
        check(status["length"] == missing and status["allocated"] == missing, f"{name} without a file: {status}")
        for args in (["create", "7Mb"], ["release"]):
            check(run(program, args, work).returncode == 0, f"{' '.join(args)} failed")
            before = os.statvfs(work)
            status = status_of(program, work, form)
            after = os.statvfs(work)
            st = os.stat(rez)
            name = f"{' '.join(['status', *form])} after {args[0]}"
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

    # A folder name that is no UTF-8, with the characters JSON and the
    # metrics escape: each stray byte becomes U+FFFD, the rest stays.
    odd = os.path.join(os.fsencode(work), b'caf\xe9 "q" \\ \n\x01 \xd0\xbc\xd0')
    os.mkdir(odd)
    shown = os.fsdecode(odd).encode("utf-8", "surrogateescape").decode("utf-8", "replace")
    result = subprocess.run([program, "-C", odd, "status", "--json"], capture_output=True, timeout=60)
    check(result.returncode == 0, f"status --json in {odd!r}: exit {result.returncode}, {result.stderr!r}")
    try:
        status = json.loads(result.stdout.decode("utf-8"))
        check(status["path"] == os.path.join(shown, "Rez.rez"), f"status --json in {odd!r}: path {status['path']!r}")
    except (UnicodeDecodeError, ValueError) as error:
        check(False, f"status --json in {odd!r}: not JSON in UTF-8 ({error}): {result.stdout!r}")
    result = subprocess.run([program, "-C", odd, "status", "--metrics"], capture_output=True, timeout=60)
    check(result.returncode == 0, f"status --metrics in {odd!r}: exit {result.returncode}, {result.stderr!r}")
    try:
        text = result.stdout.decode("utf-8")
        promtool(text, f"status --metrics in {odd!r}")
        label = shown.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
        check(f'tuvra_reserve_length_bytes{{folder="{label}"}} 0\n' in text, f"the folder's label: {text!r}")
    except UnicodeDecodeError as error:
        check(False, f"status --metrics in {odd!r}: not UTF-8 ({error})")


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


def start_on_terminal(program, args, work, env=None):
    master, slave = pty.openpty()
    process = subprocess.Popen([program, *args], cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=slave, text=False, env=env)
    os.close(slave)
    return process, master


def case_progress(program, locales, gate, work):
    process, master = start_on_terminal(program, ["create", "20Mb"], work)
    out, _ = process.communicate(timeout=120)
    shown = read_terminal(master, b"100%\r\n", 10)
    os.close(master)
    check(process.returncode == 0 and out.decode() == CREATED, f"create on a terminal: {process.returncode}, {out!r}")
    steps = re.findall(rb"\r *(\d+)%", shown)
    check(steps == [str(p).encode() for p in range(10, 101, 10)], f"the steps shown: {shown!r}")
    check(shown.endswith(b"\r\n"), f"the progress line is not ended: {shown!r}")


def case_signals(program, locales, gate_module, work):
    rez = os.path.join(work, "Rez.rez")
    count = reserved(64 * MIB)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        name = signal.Signals(sig).name
        # Three blocks written, the fourth held until the signal has come.
        with write_gate.WriteGate(gate_module, "Rez.rez", passed=3) as gate:
            process = subprocess.Popen([program, "create", "64M"], cwd=work, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                       env=gate.environment())
            try:
                gate.wait_until_reached(process.poll)
            except AssertionError as error:
                check(False, f"{name}: {error}")
            process.send_signal(sig)
            # The create goes on one write at a time once the signal is
            # taken, until it sees the request and ends: however late the
            # handler runs, no more than that is written.
            try:
                write_gate.wait_until_taken(process.pid, sig)
                while gate.let_one_more(process.poll):
                    pass
            except AssertionError as error:
                check(False, f"{name}: {error}")
            gate.open()
            try:
                out, err = process.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                out, err = process.communicate()
        st = os.stat(rez)
        check(process.returncode == 128 + sig, f"{name}: exit {process.returncode}, expected {128 + sig}")
        check(out == "", f"{name}: stdout {out!r}")
        expected = f"tuvra-cli: Rez.rez: stopped by {name}, {st.st_size} of {count} bytes kept.\n"
        check(err == expected, f"{name}: stderr {err!r}, expected {expected!r}")
        check(3 * MIB <= st.st_size < count, f"{name}: {st.st_size} bytes kept")
        check(st.st_blocks * 512 <= st.st_size + MIB, f"{name}: {st.st_blocks * 512} bytes held for {st.st_size}")
        with open(rez, "rb") as f:
            data = f.read()
            check(data.count(b"\x02") == len(data), f"{name}: a byte is not 2")
        os.unlink(rez)


def case_faults(program, locales, gate, work):
    rez = os.path.join(work, "Rez.rez")
    c_env, _ = environments(locales, work)

    # Closed descriptors are opened on /dev/null first: no text lands in
    # Rez.rez, which would take the lowest free number.
    def closing(*fds):
        return lambda: [os.close(fd) for fd in fds]

    for fds in ((1,), (0, 1, 2), (2,)):
        for args, length in ((["create", "1M"], reserved(MIB)), (["release"], 0)):
            name = f"{' '.join(args)} with {fds} closed"
            result = subprocess.run([program, *args], cwd=work, env=c_env, preexec_fn=closing(*fds),
                                    capture_output=False, timeout=120)
            check(result.returncode == 0, f"{name}: exit {result.returncode}")
            with open(rez, "rb") as f:
                data = f.read()
            twos = data.count(b"\x02")
            check(len(data) == length and twos == length, f"{name}: Rez.rez of {len(data)} bytes, {len(data) - twos} not 2")

    # A file-size limit: no SIGXFSZ, the window's code for a refused write
    # with the system's reason, and the room beyond the bytes given back.
    limit = 1000 * KIB
    result = run(program, ["create", "5M"], work, c_env,
                 preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
    st = os.stat(rez)
    check(result.returncode == 1, f"ulimit -f: exit {result.returncode}, expected 1")
    check(result.stderr == "tuvra-cli: Rez.rez: I/O error 112 (File too large)\n", f"ulimit -f: stderr {result.stderr!r}")
    check(st.st_size == limit, f"ulimit -f: {st.st_size} bytes, expected {limit}")
    check(st.st_blocks * 512 <= limit + 64 * KIB, f"ulimit -f: {st.st_blocks * 512} bytes held for {st.st_size}")

    # Standard output that takes nothing: the failure said, exit 1.
    with open("/dev/full", "w") as full:
        result = subprocess.run([program, "release"], cwd=work, env=c_env, stdout=full, stderr=subprocess.PIPE,
                                text=True, timeout=60)
    check(result.returncode == 1, f"release >/dev/full: exit {result.returncode}")
    check(result.stderr == "tuvra-cli: write error on standard output (No space left on device)\n",
          f"release >/dev/full: stderr {result.stderr!r}")


def main():
    program, locales, gate, case = sys.argv[1:5]
    build = os.path.dirname(os.path.abspath(program))
    with tempfile.TemporaryDirectory(prefix="cli-forms.", dir=build) as work:
        globals()[f"case_{case}"](program, locales, gate, work)
    finish()


if __name__ == "__main__":
    main()
