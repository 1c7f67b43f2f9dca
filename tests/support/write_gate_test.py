#!/usr/bin/python3
"""The write gate itself, on dd: the writes to the named file wait at the
gate after the passed ones, then all go once it opens, or one at a time
while it stays closed; writes to another file and to a pipe pass a closed
gate.

Usage: write_gate_test.py MODULE
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
import write_gate  # noqa: E402

BLOCK = 1 << 16
BLOCKS = 8
BOUNDED = 60


def dd(env, output, stdout=subprocess.DEVNULL):
    return subprocess.Popen(["dd", "if=/dev/zero", f"of={output}" if output else "status=none",
                             f"bs={BLOCK}", f"count={BLOCKS}"] + (["status=none"] if output else []),
                            env=env, stdout=stdout, stderr=subprocess.PIPE)


def held_then_released(module, folder, passed):
    target = os.path.join(folder, "held.bin")
    with write_gate.WriteGate(module, "held.bin", passed) as gate:
        process = dd(gate.environment(), target)
        gate.wait_until_reached(process.poll)
        # The module tells "reached" between the last passed write and the
        # held one, so the file has exactly the passed blocks, and keeps them.
        size = os.path.getsize(target)
        assert size == passed * BLOCK, f"{size} bytes written at the gate, not {passed * BLOCK}"
        assert process.poll() is None, "dd ended with the gate closed"
        gate.open()
        assert process.wait(BOUNDED) == 0, process.stderr.read()
    size = os.path.getsize(target)
    assert size == BLOCKS * BLOCK, f"{size} bytes after the gate opened, not {BLOCKS * BLOCK}"


def stepped(module, folder, passed):
    target = os.path.join(folder, "held.bin")
    with write_gate.WriteGate(module, "held.bin", passed) as gate:
        process = dd(gate.environment(), target)
        gate.wait_until_reached(process.poll)
        for written in range(passed + 1, BLOCKS + 1):
            held = gate.let_one_more(process.poll)
            size = os.path.getsize(target)
            assert size == written * BLOCK, f"{size} bytes after {written} writes let through"
            assert held == (written < BLOCKS), f"held again: {held}, after {written} of {BLOCKS} writes"
        assert process.wait(BOUNDED) == 0, process.stderr.read()


def others_pass(module, folder):
    with write_gate.WriteGate(module, "held.bin") as gate:
        other = os.path.join(folder, "other.bin")
        assert dd(gate.environment(), other).wait(BOUNDED) == 0
        assert os.path.getsize(other) == BLOCKS * BLOCK
        to_pipe = dd(gate.environment(), None, stdout=subprocess.PIPE)
        data, _ = to_pipe.communicate(timeout=BOUNDED)
        assert to_pipe.returncode == 0 and len(data) == BLOCKS * BLOCK, f"{len(data)} bytes through the pipe"
        assert not gate.reached(), "a write the gate does not apply to reached it"


def main():
    module = sys.argv[1]
    if write_gate.left_open():
        print("the gate left open: the held case is bound to fail")
    failures = 0
    for name, case in [("held at the first write", lambda f: held_then_released(module, f, 0)),
                       ("held after three writes", lambda f: held_then_released(module, f, 3)),
                       ("one write at a time", lambda f: stepped(module, f, 2)),
                       ("other files and pipes pass", lambda f: others_pass(module, f))]:
        with tempfile.TemporaryDirectory() as folder:
            try:
                case(folder)
                print(f"PASS: {name}")
            except (AssertionError, subprocess.TimeoutExpired) as error:
                print(f"FAIL: {name}: {error}")
                failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
