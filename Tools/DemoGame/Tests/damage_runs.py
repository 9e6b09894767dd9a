#!/usr/bin/env python3
"""Runs the real player on copies of the demo, each with one data file damaged.

    damage_runs.py --demo <build/Demo> [--runs N] [--seed S] [--first K] [--jobs J] [--keep DIR] [--file F ...]
    damage_runs.py --demo <build/Demo> --tool <DemoGame> [--games G] [--game OPTION ...] [--runs N] ...

Run i (counted from --first) damages the file i modulo the number of data files, so every data file
of the demo is damaged in turn, in one of several ways chosen by a generator seeded with (seed, i):
random bit flips, overwritten bytes, truncation, or large integers written over aligned words. A
run starts the player in batch mode for a few frames; a run that is still going --run-seconds
after its first line of output (a damaged scene has no script to end it) is sent SIGTERM and
must then quit within --term-seconds. A run fails when the player ends by a signal, does not quit after SIGTERM, writes a
crash folder, reports a sanitizer error, or ends with a status other than 0 without saying why: a
damaged "globalgamemanagers" or "globalgamemanagers.assets" ends the player with status 1 and its
message. The same seed and run index damage the same bytes, so one run is repeated with
--runs 1 --first <i>.

With --tool, the runs go over the test games of the demo tool instead: every option its usage
lists (and the demo itself, named "demo"), each written by the tool into a copy of the demo once.
--games G takes G of them, chosen by a generator seeded with the seed (0: all), --game picks by
name; run i damages a data file of game i modulo the number of games, the files of each game in
turn. --undamaged runs each chosen game once as it was written, to see that it passes unharmed.
"""

import argparse
import re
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


def run_one(args, demo, target, index, game=None):
    rng = random.Random("%d/%d" % (args.seed, index))
    kind = KINDS[rng.randrange(len(KINDS))]
    root = tempfile.mkdtemp(prefix="qorva_damage_%d_" % index, dir=args.scratch)
    try:
        shutil.copytree(demo, root, symlinks=True, dirs_exist_ok=True)
        data = os.path.join(root, "Demo_Data")
        what = damage(os.path.join(data, target), kind, rng) if target is not None else "undamaged"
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
            # The time before SIGTERM counts from the player's first output: one that a loaded
            # machine starts slowly would otherwise get the signal before it has set up its handler.
            waited_for_start = time.monotonic() + args.start_seconds
            while player.poll() is None and os.path.getsize(output_path) == 0 and time.monotonic() < waited_for_start:
                time.sleep(0.02)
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
        summary = "run %d: %s%s, %s (%s): status %s%s" % (index, game + " " if game else "", target, kind, what, status,
                                                         ", terminated" if terminated else "")
        if problems and args.keep:
            kept = os.path.join(args.keep, "run_%d" % index)
            shutil.rmtree(kept, ignore_errors=True)
            shutil.copytree(root, kept, symlinks=True)
            summary += " (kept in %s)" % kept
        return index, summary, problems, log, target, status
    finally:
        shutil.rmtree(root, ignore_errors=True)


# Words for the options' arguments: a frame count, an Ogg file of the repository, and addresses on
# this machine where nothing answers (the games that ask a service go on without an answer). The
# Vorbis and MPEG games' inputs are made by Debian's sox and oggenc (see input_files).
REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
ARGUMENT_WORDS = {
    "<base URL>": "http://127.0.0.1:9/",
    "<VRPN server address>": "127.0.0.1:9",
}


def input_files(scratch):
    """The encoded inputs the audio games' options name: a Vorbis tone and a tone's MPEG frames."""
    tone, ogg, mp3, frames = (os.path.join(scratch, name) for name in ("tone.wav", "tone.ogg", "tone.mp3", "frames.mp3"))
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    subprocess.run(["sox", "-D", "-n", "-r", "48000", "-c", "1", "-b", "16", tone, "synth", "1", "sine", "330", "vol", "0.7"], **quiet)
    subprocess.run(["oggenc", "-Q", "-q", "4", "-o", ogg, tone], **quiet)
    subprocess.run(["sox", "-D", "-n", "-r", "48000", "-c", "1", mp3, "synth", "1", "sine", "330", "vol", "0.7"], **quiet)
    sys.path.insert(0, os.path.join(REPOSITORY, "Platform", "AudioKit", "Tests"))
    try:
        import fsb5_writer
        with open(frames, "wb") as f:
            f.write(b"".join(fsb5_writer.mpeg_frames(mp3)))
    except Exception as error:  # the game's option then fails with the tool's own message
        print("no MPEG frames for the MPEG game: %s" % error)
    return {"<ogg>": ogg, "<frames>": frames}


def tool_games(tool):
    """The test games of the demo tool, from its usage: (name, words after the data folder)."""
    usage = subprocess.run([tool], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL).stdout
    line = usage.decode("utf-8", "replace").split("\n")[0]
    found = re.search(r"<Demo_Data folder> \[(.*)\]", line)
    if found is None:
        return None
    games = [("demo", [])]
    for choice in found.group(1).split(" | "):
        words = re.findall(r"<[^>]+>|\[[^]]+\]|\S+", choice)
        name = words[0]
        arguments = [ARGUMENT_WORDS.get(w, w) for w in words[1:] if not w.startswith("[")]
        games.append((name, arguments))
    return games


def make_game(args, scratch, name, arguments, inputs):
    """Copies the demo and runs the tool on the copy; (folder, None) or (None, the tool's output)."""
    arguments = [inputs.get(word, word) for word in arguments]
    folder = os.path.join(scratch, "game" + re.sub(r"[^a-z0-9]+", "_", name))
    shutil.copytree(args.demo, folder, symlinks=True)
    if name == "demo":
        return folder, None
    made = subprocess.run([args.tool, os.path.join(folder, "Demo_Data"), name] + arguments, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, cwd=folder)
    if made.returncode != 0:
        return None, made.stdout.decode("utf-8", "replace")[-2000:]
    return folder, None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--demo", required=True, help="the demo folder (the player 'Demo' and 'Demo_Data')")
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--first", type=int, default=0, help="index of the first run")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--run-seconds", type=float, default=4.0, help="time before SIGTERM")
    parser.add_argument("--term-seconds", type=float, default=30.0, help="time to quit after SIGTERM")
    parser.add_argument("--start-seconds", type=float, default=60.0,
                        help="time the player may take to print its first line before the run time starts")
    parser.add_argument("--scratch", default=None, help="folder for the copies (default: the system's)")
    parser.add_argument("--keep", default=None, help="folder to keep the copies of failed runs in")
    parser.add_argument("--file", action="append", default=None,
                        help="damage only this data file (a path below Demo_Data; may be given more than once)")
    parser.add_argument("--verbose", action="store_true", help="print every run, not only failures")
    parser.add_argument("--tool", default=None, help="the demo tool: damage its test games instead of the demo")
    parser.add_argument("--games", type=int, default=0, help="with --tool: how many games, seeded (0: all)")
    parser.add_argument("--game", action="append", default=None, help="with --tool: this game (an option of the tool, or demo)")
    parser.add_argument("--undamaged", action="store_true", help="with --tool: each game once, undamaged")
    args = parser.parse_args()
    args.demo = os.path.abspath(args.demo)
    if args.tool:
        args.tool = os.path.abspath(args.tool)
    for stop in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(stop, stop_live_players)
    files = data_files(os.path.join(args.demo, "Demo_Data"))
    if "globalgamemanagers" not in files or "level0" not in files:
        print("%s holds no demo data folder" % args.demo)
        return 2
    games = None
    scratch_games = None
    if args.tool:
        games = tool_games(args.tool)
        if not games:
            print("%s printed no usage line with its options" % args.tool)
            return 2
        if args.game:
            unknown = [g for g in args.game if g not in [name for name, _ in games]]
            if unknown:
                print("not a test game of the tool: " + ", ".join(unknown))
                return 2
            games = [g for g in games if g[0] in args.game]
        elif args.games > 0:
            games = random.Random("games/%d" % args.seed).sample(games, min(args.games, len(games)))
    elif args.file:
        unknown = [f for f in args.file if f not in files]
        if unknown:
            print("not a data file of the demo: " + ", ".join(unknown))
            return 2
        files = sorted(args.file)
    started = time.monotonic()
    failures = 0
    statuses = {}
    # Each run: (index, folder, damaged file or None, game name or None).
    plan = []
    try:
        if games is not None:
            scratch_games = tempfile.mkdtemp(prefix="qorva_damage_games_", dir=args.scratch)
            made = []
            inputs = input_files(scratch_games) if any(w in ("<ogg>", "<frames>") for _, a in games for w in a) else {}
            for name, arguments in games:
                folder, refusal = make_game(args, scratch_games, name, arguments, inputs)
                if folder is None:
                    failures += 1
                    print("FAILED the tool did not write the game %s %s:\n  %s" % (name, " ".join(arguments),
                                                                               refusal.replace("\n", "\n  ")))
                    continue
                game_files = data_files(os.path.join(folder, "Demo_Data"))
                if args.file:
                    game_files = [f for f in game_files if f in args.file]
                if game_files:
                    made.append((name, folder, game_files))
            print("%s %d runs from %d (seed %d) over %d test games: %s" % (
                "running" if args.undamaged else "damaging", len(made) if args.undamaged else args.runs, args.first, args.seed,
                len(made), ", ".join("%s (%d files)" % (name, len(f)) for name, _, f in made)))
            if args.undamaged:
                plan = [(args.first + k, folder, None, name) for k, (name, folder, _) in enumerate(made)]
            elif made:
                for i in range(args.first, args.first + args.runs):
                    name, folder, game_files = made[i % len(made)]
                    plan.append((i, folder, game_files[(i // len(made)) % len(game_files)], name))
        else:
            print("damaging %d runs from %d (seed %d) over %d files: %s" % (args.runs, args.first, args.seed, len(files),
                                                                              ", ".join(files)))
            plan = [(i, args.demo, files[i % len(files)], None) for i in range(args.first, args.first + args.runs)]
        sys.stdout.flush()
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(run_one, args, folder, target, i, game) for i, folder, target, game in plan]
            for future in concurrent.futures.as_completed(futures):
                index, summary, problems, log, target, status = future.result()
                statuses[status] = statuses.get(status, 0) + 1
                if problems:
                    failures += 1
                    print("FAILED " + summary + ": " + "; ".join(problems))
                    print("  repeat with: --seed %d --first %d --runs 1%s" % (
                        args.seed, index, "" if games is None else " (and the same --tool, --games and --game)"))
                    # A sanitizer's report in full (its stacks), else the end of the log.
                    report = log.find("==ERROR: ")
                    shown = log[report:report + 12000] if report >= 0 else log[-6000:]
                    print("  " + shown.replace("\n", "\n  "))
                elif args.verbose:
                    print("ok " + summary)
                sys.stdout.flush()
    finally:
        if scratch_games:
            shutil.rmtree(scratch_games, ignore_errors=True)
    args.runs = len(plan)
    print("%d runs, %d failed, exit statuses %s, %.0f s" % (args.runs, failures, dict(sorted(statuses.items())),
                                                          time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
