#!/usr/bin/env python3
"""Tests of cmake/QorvaSuiteTests.cmake, the CTest entries of the suite-granularity trees: run with
`cmake -P` over a stand-in test program whose listing is fixed, with add_test and
set_tests_properties recording what they are given. Every suite must be run by exactly one entry,
small neighbours share an entry until it holds the batch size, and time-outs and costs follow the
entry's number of tests."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(ROOT, "cmake", "QorvaSuiteTests.cmake")
CMAKE = shutil.which("cmake")

LISTING = """Alpha.
  One
  Two
Big.
  A
  B
  C
Typed/Gamma/0.  # TypeParam = int
  X
Delta.
  Y
"""


def entries(listing, batch, timeout=100, exit_code=0, program_exists=True):
    """The entries the script adds: [(name, [arguments], {property: value})] in order."""
    with tempfile.TemporaryDirectory() as work:
        program = os.path.join(work, "prog_tests")
        if program_exists:
            with open(program, "w") as f:
                f.write("#!/bin/sh\ncat <<'EOF'\n" + listing + "EOF\nexit %d\n" % exit_code)
            os.chmod(program, 0o755)
        out = os.path.join(work, "out.txt")
        driver = os.path.join(work, "driver.cmake")
        with open(driver, "w") as f:
            f.write(f"""function(add_test name)
  file(APPEND [[{out}]] "ADD|${{name}}|${{ARGN}}\\n")
endfunction()
function(set_tests_properties name)
  file(APPEND [[{out}]] "PROP|${{name}}|${{ARGN}}\\n")
endfunction()
set(qorva_suite_program [[{program}]])
set(qorva_suite_target prog_tests)
set(qorva_suite_timeout {timeout})
set(qorva_suite_batch {batch})
set(qorva_suite_shader_cache [[/cache]])
include([[{SCRIPT}]])
""")
        subprocess.run([CMAKE, "-P", driver], check=True, capture_output=True, timeout=60)
        result = []
        if not os.path.exists(out):
            return result
        with open(out) as f:
            lines = f.read().splitlines()
        for line in lines:
            kind, name, arguments = line.split("|", 2)
            values = arguments.split(";")
            if kind == "ADD":
                result.append((name, values, {}))
            else:
                assert result and result[-1][0] == name, line
                pairs = values[1:]  # after PROPERTIES
                result[-1][2].update(dict(zip(pairs[0::2], pairs[1::2])))
        return result


def filter_suites(arguments):
    (flag,) = [a for a in arguments if a.startswith("--gtest_filter=")]
    patterns = flag[len("--gtest_filter="):].split(":")
    assert all(p.endswith(".*") for p in patterns), patterns
    return [p[:-2] for p in patterns]


@unittest.skipIf(CMAKE is None, "cmake is not installed")
class SuiteEntriesTests(unittest.TestCase):
    def test_small_neighbours_share_an_entry_until_it_holds_the_batch(self):
        # (batch, [(entry name, suites, time-out, cost)])
        cases = [
            (1, [("prog_tests:Alpha", ["Alpha"], "200", "2"), ("prog_tests:Big", ["Big"], "300", "3"),
                 ("prog_tests:Typed/Gamma/0", ["Typed/Gamma/0"], "100", "1"),
                 ("prog_tests:Delta", ["Delta"], "100", "1")]),
            (3, [("prog_tests:Big", ["Big"], "300", "3"),
                 ("prog_tests:Alpha+Typed/Gamma/0", ["Alpha", "Typed/Gamma/0"], "300", "3"),
                 ("prog_tests:Delta", ["Delta"], "100", "1")]),
            # One entry for everything: the time-out stops at four times the per-test one.
            (100, [("prog_tests:Alpha+Big+Typed/Gamma/0+Delta", ["Alpha", "Big", "Typed/Gamma/0", "Delta"],
                    "400", "7")]),
        ]
        for batch, expected in cases:
            with self.subTest(batch=batch):
                got = entries(LISTING, batch)
                self.assertEqual([(name, filter_suites(arguments), props["TIMEOUT"], props["COST"])
                                  for name, arguments, props in got], expected)
                for name, arguments, props in got:
                    self.assertIn("--gtest_brief=1", arguments)
                    self.assertEqual(props["LABELS"], "prog_tests")
                    self.assertEqual(props["ENVIRONMENT"], "MESA_SHADER_CACHE_DIR=/cache")

    def test_every_suite_of_a_long_listing_is_run_by_exactly_one_entry(self):
        # Suites of 1 to 7 tests in an irregular order, two of them of the same name in other
        # programs' style (a prefix), and a batch that falls inside suites.
        sizes = [(i * 7 + 3) % 8 or 1 for i in range(60)]
        listing = ""
        for i, size in enumerate(sizes):
            listing += ("Prefix/Suite%d/0.  # TypeParam = float\n" if i % 9 == 0 else "Suite%d.\n") % i
            listing += "".join("  Case%d\n" % k for k in range(size))
        names = [("Prefix/Suite%d/0" if i % 9 == 0 else "Suite%d") % i for i in range(60)]
        for batch in (1, 5, 20):
            with self.subTest(batch=batch):
                got = entries(listing, batch)
                run = [suite for _, arguments, _ in got for suite in filter_suites(arguments)]
                self.assertEqual(sorted(run), sorted(names))
                for name, arguments, props in got:
                    suites = filter_suites(arguments)
                    count = sum(sizes[names.index(s)] for s in suites)
                    self.assertEqual(name, "prog_tests:" + "+".join(suites))
                    self.assertEqual(props["COST"], str(count))
                    self.assertEqual(props["TIMEOUT"], str(100 * min(count, 4)))
                    # An entry of several suites holds only suites smaller than the batch, and
                    # it was closed by the suite that brought it to the batch (or by the end).
                    if len(suites) > 1:
                        self.assertTrue(all(sizes[names.index(s)] < batch for s in suites))
                        self.assertLess(count - sizes[names.index(suites[-1])], batch)

    def test_a_program_that_is_missing_or_cannot_list_gets_an_entry_that_fails(self):
        self.assertEqual([name for name, _, _ in entries(LISTING, 3, program_exists=False)],
                         ["prog_tests_NOT_BUILT"])
        failed = entries(LISTING, 3, exit_code=1)
        self.assertEqual([name for name, _, _ in failed], ["prog_tests_LIST_FAILED"])
        self.assertIn("--gtest_list_tests", failed[0][1])


if __name__ == "__main__":
    unittest.main()
