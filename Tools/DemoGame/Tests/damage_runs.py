#!/usr/bin/env python3
"""Runs the real player on copies of the demo, each with one data file damaged.

    damage_runs.py --demo <build/Demo> [--runs N] [--seed S] [--first K] [--jobs J] [--keep DIR] [--file F ...]

Run i (counted from --first) damages the file i modulo the number of data files, so every data file
of the demo is damaged in turn, in one of several ways chosen by a generator seeded with (seed, i):
random bit flips, overwritten bytes, truncation, or large integers written over aligned words. A
run starts the player in batch mode for a few frames; a run that is still going after
--run-seconds (a damaged scene has no script to end it) is sent SIGTERM and must then quit within
--term-seconds. A run fails when the player ends by a signal, does not quit after SIGTERM, writes a
crash folder, reports a sanitizer error, or ends with a status other than 0 without saying why: a
damaged "globalgamemanagers" or "globalgamemanagers.assets" ends the player with status 1 and its
message. The same seed and run index damage the same bytes, so one run is repeated with
--runs 1 --first <i>.
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# Folders of the data folder that hold no engine data (the assemblies and the managed runtime).
SKIPPED_FOLDERS = {"Managed", "Mono", "lib"}
KINDS = ("flip", "overwrite", "truncate", "integers")
LARGE_INTEGERS = (0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x40000000, 0xFFFFFFFE, 0x10000000, 0x00FFFFFF)
# The player's own messages for a start it cannot finish, each with status 1.
START_FAILURES = (
    "PlayerInitEngineNoGraphics settings: ",
    "PlayerInitEngineGraphics: ",
    "No GlobalGameManagers file was found, quitting player!",
)


# The players running now: when the script itself is stopped, they are stopped with it (a player
# on a damaged scene never quits by itself).
LIVE_PLAYERS = set()
LIVE_LOCK = threading.Lock()


def stop_live_players(signum, frame):
    print("stopped: ending the %d players still running" % len(LIVE_PLAYERS), flush=True)
    with LIVE_LOCK:
        for player in LIVE_PLAYERS:
            try:
                os.killpg(player.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    os._exit(128 + signum)


def data_files(data_folder):
    files = []
    for folder, subfolders, names in os.walk(data_folder):
        if folder == data_folder:
            subfolders[:] = [s for s in subfolders if s not in SKIPPED_FOLDERS]
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), data_folder)
            if path != "output_log.txt":
                files.append(path)
    return sorted(files)


def damage(path, kind, rng):
    """Damages the file in place; returns a short description."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    size = len(data)
    if size == 0:
        return "empty file left as it is"
    if kind == "flip":
        count = rng.randint(1, 16)
        for _ in range(count):
            at = rng.randrange(size)
            data[at] ^= 1 << rng.randrange(8)
        what = "%d bit flips" % count
    elif kind == "overwrite":
        length = rng.randint(1, min(64, size))
        at = rng.randrange(size - length + 1)
        fill = rng.choice(("random", "zero", "ones"))
        for i in range(length):
            data[at + i] = rng.randrange(256) if fill == "random" else (0 if fill == "zero" else 0xFF)
        what = "%d %s bytes at %d" % (length, fill, at)
    elif kind == "truncate":
        keep = rng.randrange(size)
        del data[keep:]
        what = "truncated to %d of %d bytes" % (keep, size)
    else:
        count = rng.randint(1, 8)
        places = []
        for _ in range(count):
            if size < 4:
                break
            at = rng.randrange(size // 4) * 4
            value = rng.choice(LARGE_INTEGERS)
            order = rng.choice(("little", "big"))
            data[at:at + 4] = value.to_bytes(4, order)
            places.append("%#x@%d" % (value, at))
        what = "large integers " + " ".join(places)
    with open(path, "wb") as f:
        f.write(data)
    return what


def crash_folders(root):
    return [name for name in os.listdir(root) if name.startswith("Crash_") and os.path.isdir(os.path.join(root, name))]


def run_one(args, files, index):
    rng = random.Random("%d/%d" % (args.seed, index))
    target = files[index % len(files)]
    kind = KINDS[rng.randrange(len(KINDS))]
    root = tempfile.mkdtemp(prefix="qorva_damage_%d_" % index, dir=args.scratch)
    try:
        shutil.copytree(args.demo, root, symlinks=True, dirs_exist_ok=True)
        data = os.path.join(root, "Demo_Data")
        what = damage(os.path.join(data, target), kind, rng)
        output_path = os.path.join(root, "output.txt")
        env = dict(os.environ)
        for name in ("DISPLAY", "QORVA_LOG_FILE"):
            env.pop(name, None)
        env["QORVA_NO_MESSAGE_BOXES"] = "1"
        env["XDG_CONFIG_HOME"] = root
        with open(output_path, "wb") as output:
            player = subprocess.Popen([os.path.join(root, "Demo"), "-batchmode", "-no-dialogs", "-frames", "3"],
                                      stdout=output, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=root,
                                      env=env, start_new_session=True)
            with LIVE_LOCK:
                LIVE_PLAYERS.add(player)
            terminated = False
            hung = False
            try:
                player.wait(args.run_seconds)
            except subprocess.TimeoutExpired:
                terminated = True
                player.send_signal(signal.SIGTERM)
                try:
                    player.wait(args.term_seconds)
                except subprocess.TimeoutExpired:
                    hung = True
                    os.killpg(player.pid, signal.SIGKILL)
                    player.wait()
            with LIVE_LOCK:
                LIVE_PLAYERS.discard(player)
        log = ""
        for path in (output_path, os.path.join(data, "output_log.txt")):
            if os.path.exists(path):
                with open(path, "rb") as f:
                    log += f.read().decode("utf-8", "replace")
        problems = []
        status = player.returncode
        if hung:
            problems.append("still running %gs after SIGTERM" % args.term_seconds)
        elif status < 0:
            problems.append("ended by signal %d (%s)" % (-status, signal.Signals(-status).name))
        elif status != 0:
            if status != 1 or not any(text in log for text in START_FAILURES):
                problems.append("ended with status %d without a start-up message" % status)
        folders = crash_folders(root)
        if folders:
            problems.append("wrote crash folder " + folders[0])
        for report in ("AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error: "):
            if report in log:
                problems.append("sanitizer report (%s)" % report.strip(": "))
                break
        if target == "globalgamemanagers" and status not in (0, 1) and not hung:
            problems.append("damaged globalgamemanagers did not end with status 0 or 1")
        summary = "run %d: %s, %s (%s): status %s%s" % (index, target, kind, what, status,
                                                       ", terminated" if terminated else "")
        if problems and args.keep:
            kept = os.path.join(args.keep, "run_%d" % index)
            shutil.rmtree(kept, ignore_errors=True)
            shutil.copytree(root, kept, symlinks=True)
            summary += " (kept in %s)" % kept
        return index, summary, problems, log, target, status
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--demo", required=True, help="the demo folder (the player 'Demo' and 'Demo_Data')")
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--first", type=int, default=0, help="index of the first run")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--run-seconds", type=float, default=4.0, help="time before SIGTERM")
    parser.add_argument("--term-seconds", type=float, default=30.0, help="time to quit after SIGTERM")
    parser.add_argument("--scratch", default=None, help="folder for the copies (default: the system's)")
    parser.add_argument("--keep", default=None, help="folder to keep the copies of failed runs in")
    parser.add_argument("--file", action="append", default=None,
                        help="damage only this data file (a path below Demo_Data; may be given more than once)")
    parser.add_argument("--verbose", action="store_true", help="print every run, not only failures")
    args = parser.parse_args()
    args.demo = os.path.abspath(args.demo)
    for stop in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(stop, stop_live_players)
    files = data_files(os.path.join(args.demo, "Demo_Data"))
    if "globalgamemanagers" not in files or "level0" not in files:
        print("%s holds no demo data folder" % args.demo)
        return 2
    if args.file:
        unknown = [f for f in args.file if f not in files]
        if unknown:
            print("not a data file of the demo: " + ", ".join(unknown))
            return 2
        files = sorted(args.file)
    print("damaging %d runs from %d (seed %d) over %d files: %s" % (args.runs, args.first, args.seed, len(files),
                                                                      ", ".join(files)))
    sys.stdout.flush()
    started = time.monotonic()
    failures = 0
    statuses = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_one, args, files, i) for i in range(args.first, args.first + args.runs)]
        for future in concurrent.futures.as_completed(futures):
            index, summary, problems, log, target, status = future.result()
            statuses[status] = statuses.get(status, 0) + 1
            if problems:
                failures += 1
                print("FAILED " + summary + ": " + "; ".join(problems))
                print("  repeat with: --seed %d --first %d --runs 1" % (args.seed, index))
                # A sanitizer's report in full (its stacks), else the end of the log.
                report = log.find("==ERROR: ")
                shown = log[report:report + 12000] if report >= 0 else log[-6000:]
                print("  " + shown.replace("\n", "\n  "))
            elif args.verbose:
                print("ok " + summary)
            sys.stdout.flush()
    print("%d runs, %d failed, exit statuses %s, %.0f s" % (args.runs, failures, dict(sorted(statuses.items())),
                                                          time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
