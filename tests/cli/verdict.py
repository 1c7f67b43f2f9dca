"""The command line's test scripts: each failed check told at once, one verdict at the end."""

import sys

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}", flush=True)
    return condition


def finish():
    """Exits with 1 after any failure; otherwise says PASS."""
    if failures:
        print(f"{len(failures)} failure(s)")
        sys.exit(1)
    print("PASS")
