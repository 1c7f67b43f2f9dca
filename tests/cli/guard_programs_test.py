#!/usr/bin/python3
"""Real programs filling a disk under the guard, then recovering, as root.

  sqlite    python3's sqlite3 on a 1 GiB ext4 image inserts until "database
            or disk is full"; once the guard has let its kept part go,
            deleting the older half of the rows and a VACUUM succeed (the
            system's SQLite is built with secure_delete: both need about
            half the database free)
  postgres  a PostgreSQL cluster made with initdb on a 2 GiB ext4 image, run
            as the user postgres, inserts until the server fails; started
            again as systemd would, its crash recovery completes and
            count(*), DELETE and VACUUM work

Needs root (loop device, mount, the user postgres); otherwise it says why
and exits 77.
Usage: guard_programs_test.py PROGRAM CASE
"""

import glob
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

# The shared modules beside this script, read where they are, no bytecode
# written into the source tree.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
from guarded import MIB, WAIT, Guard, SmallDisk, available, need_root, skip  # noqa: E402
from verdict import check, finish  # noqa: E402


def case_sqlite(program, work):
    with SmallDisk(work, "ext4", 1024 * MIB) as disk:
        folder = os.path.join(disk.mount, "reserve")
        os.mkdir(folder)
        guard = Guard(program, folder, "--below", "64Mb", "--size", "800Mb", "--keep", "700Mb")
        try:
            check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the reserve was not created")
            path = os.path.join(disk.mount, "data.db")
            # Its temporary files on the same disk, as on a machine of one disk.
            os.environ["SQLITE_TMPDIR"] = disk.mount
            db = sqlite3.connect(path, isolation_level=None)
            try:
                fill_and_recover(db, path, disk, guard)
            finally:
                db.close()
        finally:
            guard.stop()


def fill_and_recover(db, path, disk, guard):
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, pad BLOB)")
    full = None
    try:
        while True:
            db.execute("BEGIN")
            db.executemany("INSERT INTO t (pad) VALUES (randomblob(4000))", [()] * 1000)
            db.execute("COMMIT")
    except sqlite3.OperationalError as error:
        full = str(error)
    check(full == "database or disk is full", f"the inserts ended with {full!r}")
    if db.in_transaction:
        db.execute("ROLLBACK")
    print(f"sqlite: full at {os.path.getsize(path) / MIB:.0f} MiB, {available(disk.mount) / MIB:.1f} MiB available",
          flush=True)
    check(guard.wait_for(r"^guard: released the rest of Rez\.rez") is not None, "the kept part stayed")
    rows = db.execute("SELECT count(*) FROM t").fetchone()[0]
    try:
        db.execute("DELETE FROM t WHERE id <= ?", (rows // 2,))
        db.execute("VACUUM")
    except sqlite3.OperationalError as error:
        check(False, f"deleting the older half of {rows} rows and VACUUM: {error}")
        return
    left = db.execute("SELECT count(*) FROM t").fetchone()[0]
    check(left == rows - rows // 2, f"{left} rows of {rows} left")
    check(db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "the database is damaged")
    print(f"sqlite: {rows} rows, the older half deleted, VACUUM to {os.path.getsize(path) / MIB:.0f} MiB", flush=True)


class Cluster:
    """A PostgreSQL cluster in data, its socket in sockets, run as postgres."""

    def __init__(self, bin, data, sockets, log):
        self.bin, self.data, self.sockets, self.log = bin, data, sockets, log

    def as_postgres(self, *command, **options):
        # From a folder of its own: the test's may be private.
        return subprocess.run(["runuser", "-u", "postgres", "--", *command], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, cwd=self.sockets, **options)

    def initdb(self):
        made = self.as_postgres(f"{self.bin}/initdb", "-D", self.data, "-A", "trust", "-U", "postgres",
                                "--no-sync")
        with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
            conf.write(f"listen_addresses = ''\nunix_socket_directories = '{self.sockets}'\n")
        return made

    def start(self):
        return self.as_postgres(f"{self.bin}/pg_ctl", "-D", self.data, "-l", self.log, "-w", "-t", str(WAIT),
                                "start")

    def stop(self):
        self.as_postgres(f"{self.bin}/pg_ctl", "-D", self.data, "-m", "immediate", "stop")

    def sql(self, text):
        return self.as_postgres(f"{self.bin}/psql", "-h", self.sockets, "-U", "postgres", "-X", "-q", "-t", "-A",
                                "-v", "ON_ERROR_STOP=1", "-c", text)

    def running(self):
        """Whether a postmaster still runs: while it recovers on its own,
        it is not yet known how that ends."""
        pid = os.path.join(self.data, "postmaster.pid")
        try:
            with open(pid) as f:
                os.kill(int(f.readline()), 0)
            return True
        except (OSError, ValueError):
            return False

    def ready(self):
        return self.as_postgres(f"{self.bin}/pg_isready", "-h", self.sockets, "-U", "postgres").returncode == 0


def case_postgres(program, work):
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not found or not shutil.which("runuser"):
        skip("PostgreSQL (the postgresql package) is not installed")
    try:
        import pwd
        pwd.getpwnam("postgres")
    except KeyError:
        skip("there is no user postgres")
    bin = os.path.dirname(found[-1])
    with SmallDisk(work, "ext4", 2048 * MIB) as disk:
        # The user postgres reaches the disk, the socket and the log.
        data, sockets = os.path.join(disk.mount, "pg"), os.path.join(disk.work, "sockets")
        for folder in (data, sockets):
            os.mkdir(folder, 0o700)
            shutil.chown(folder, "postgres", "postgres")
        log = os.path.join(disk.work, "postgres.log")
        open(log, "w").close()
        shutil.chown(log, "postgres", "postgres")
        cluster = Cluster(bin, data, sockets, log)
        made = cluster.initdb()
        check(made.returncode == 0, f"initdb: {made.stderr}")
        folder = os.path.join(disk.mount, "reserve")
        os.mkdir(folder)
        guard = Guard(program, folder, "--below", "200Mb", "--size", "300Mb")
        try:
            check(guard.wait_for(r"^guard: created Rez\.rez") is not None, "the reserve was not created")
            started = cluster.start()
            check(started.returncode == 0, f"the first start: {started.stderr}")
            check(cluster.sql("CREATE TABLE t (id bigserial PRIMARY KEY, pad text)").returncode == 0, "no table")
            failed = None
            for _ in range(1000):
                insert = cluster.sql("INSERT INTO t (pad) SELECT repeat(md5(g::text), 30) "
                                     "FROM generate_series(1, 20000) g")
                if insert.returncode != 0:
                    failed = insert.stderr.strip()
                    break
            check(failed is not None, "the inserts never failed")
            print(f"postgres: the inserts ended with: {failed}", flush=True)
            check(guard.wait_for(r"^guard: released the rest of Rez\.rez") is not None, "the kept part stayed")
            # The postmaster recovers on its own after a PANIC; then either
            # it is ready, or it gave up and is gone.
            end = time.monotonic() + WAIT
            while cluster.running() and not cluster.ready() and time.monotonic() < end:
                time.sleep(0.2)
            if not cluster.running():
                # As systemd would: the service failed, start it again.
                again = cluster.start()
                check(again.returncode == 0, f"the start after the failure: {again.stderr}")
            check(cluster.ready(), "the server is not ready")
            count = cluster.sql("SELECT count(*) FROM t")
            check(count.returncode == 0, f"count: {count.stderr}")
            rows = int(count.stdout.strip() or 0)
            deleted = cluster.sql(f"DELETE FROM t WHERE id <= {rows // 2}")
            check(deleted.returncode == 0, f"DELETE: {deleted.stderr}")
            vacuum = cluster.sql("VACUUM t")
            check(vacuum.returncode == 0, f"VACUUM: {vacuum.stderr}")
            print(f"postgres: {rows} rows after the recovery; DELETE of the older half gave {deleted.returncode}, "
                  f"VACUUM {vacuum.returncode}; {available(disk.mount) / MIB:.0f} MiB available", flush=True)
            with open(log) as f:
                said = [line.strip() for line in f if any(w in line for w in ("PANIC", "redo done", "ready to"))]
            print("postgres said:\n  " + "\n  ".join(said[-8:]), flush=True)
        finally:
            cluster.stop()
            guard.stop()


def main():
    program, case = sys.argv[1:3]
    need_root("mkfs.ext4")
    build = os.path.dirname(os.path.abspath(program))
    with tempfile.TemporaryDirectory(prefix=f"cli-guard-{case}.", dir=build) as work:
        {"sqlite": case_sqlite, "postgres": case_postgres}[case](program, work)
    finish()


if __name__ == "__main__":
    main()
