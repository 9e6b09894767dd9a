#!/usr/bin/env python3
"""Tests of scripts/test-bin/timeout: exit codes as timeout(1) gives them, and a command still
running at its limit shown with its threads' stacks before it is stopped."""
import os
import shutil
import subprocess
import sys
import unittest

SHIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "test-bin", "timeout")


def run(*arguments, environment=None):
    env = dict(os.environ)
    env.pop("QORVA_STACKS_AFTER", None)
    env.update(environment or {})
    return subprocess.run([SHIM, *arguments], capture_output=True, text=True, env=env, timeout=120)


class TimeoutShimTests(unittest.TestCase):
    def test_exit_codes_are_those_of_the_command_or_of_timeout(self):
        cases = [
            (("5", "true"), 0),
            (("5", "sh", "-c", "exit 3"), 3),
            (("5", "sh", "-c", "kill -9 $$"), 128 + 9),
            (("5", "/nonexistent/command"), 127),
            (("-k", "5", "5", "true"), 0),
            (("--no-such-option", "5", "true"), 125),  # left to the real tool, which refuses it
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(run(*arguments).returncode, expected)

    def test_a_command_past_its_limit_is_shown_then_stopped(self):
        result = run("1", "sleep", "100")
        self.assertEqual(result.returncode, 124)
        self.assertIn("timeout: 'sleep' still running after 1 s; its threads:", result.stderr)
        if shutil.which("gdb"):
            self.assertRegex(result.stderr, r"#0 .*nanosleep")

    def test_the_environment_lowers_every_limit(self):
        result = run("100", "sleep", "100", environment={"QORVA_STACKS_AFTER": "1"})
        self.assertEqual(result.returncode, 124)
        self.assertIn("still running after 1 s", result.stderr)
        # A limit already below it stays.
        self.assertEqual(run("5", "true", environment={"QORVA_STACKS_AFTER": "1"}).returncode, 0)


if __name__ == "__main__":
    unittest.main()
