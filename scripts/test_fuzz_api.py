#!/usr/bin/env python3
"""The script-API walk's driver on players that crash: test_fuzz_api.py <build dir>.

The player's "-test-crash <kind>" makes it abort or read address 0 at start; the driver must then
report a finding with the signal and the crash folder, say the walk reached no member, and fail.
A walk of one harmless member must pass and count its calls."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(build, *extra):
    command = [sys.executable, os.path.join(HERE, "fuzz_api.py"), "--build", build, "--games", "demo",
               "--stall-seconds", "30", "--member", "QorvaEngine.Mathf::Clamp01"] + list(extra)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def main():
    build = sys.argv[1]
    failures = []
    for kind, signal_name in (("abort", "SIGABRT"), ("fault", "SIGSEGV")):
        status, out = run(build, "--player-arg=-test-crash", "--player-arg=" + kind)
        finding = [line for line in out.splitlines() if line.startswith("FINDING demo: (before the first member)")]
        if status != 1 or not finding or signal_name not in finding[0] or "crash folder" not in finding[0] or \
                "NOTE demo: stopped: the walk did not reach a member" not in out:
            failures.append("-test-crash %s: status %d\n%s" % (kind, status, out[-2000:]))
    status, out = run(build)
    if status != 0 or "1 members walked (0 unreachable)" not in out or "FINDING" in out:
        failures.append("a clean walk: status %d\n%s" % (status, out[-2000:]))
    for failure in failures:
        print("FAILED " + failure)
    print("%d passed, %d failed" % (3 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
