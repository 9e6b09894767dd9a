#!/usr/bin/env python3
"""Walks the engine assembly's script API inside the real player, restarting it after each crash.

    fuzz_api.py --build <build dir> [--games demo,--physics,...|all] [--seed S] [--share K/N]
                [--start I --count C] [--member ID] [--skip FILE ...] [--jobs J] [--keep DIR]

Each game is a copy of the built demo (build/Demo), written again by the demo tool with the game's
option ("demo" is the demo itself; "all" is the demo and every option of the tool's usage). The
player runs in batch mode with "-api-fuzz <build>/Managed/QorvaApiFuzz.dll" and the walk's options;
the walk logs each member before calling it. A run that ends by a signal, with a status other than
0, with a crash folder ("Crash_*" beside the player, or a report folder in its TMPDIR), or whose log
stops growing for --stall-seconds (a hang: it is killed) is a finding: the member the log names
last is recorded with the top of the player's stack trace, and the walk goes on from the member
after it. Each player's address space is limited (--memory-limit-gb), so that a member asking for
more memory than the machine has fails inside the player. A run that walks to the end must quit with status 0. Prints the figures (members, calls,
managed exceptions by kind) and the findings, and exits 1 when there is any finding.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_SKIP = os.path.join(SOURCE, "scripts", "api-fuzz-skip.txt")
LIVE = set()
LIVE_LOCK = threading.Lock()


def stop_all(signum, frame):
    with LIVE_LOCK:
        for process in LIVE:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    os._exit(128 + signum)


def tool_games(tool):
    """Every option of the demo tool's usage, with the words it takes, as (name, argument kind)."""
    usage = subprocess.run([tool], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    first = usage.splitlines()[0]
    inner = first[first.index("[") + 1:first.rindex("]")]
    games = []
    for choice in inner.split(" | "):
        words = choice.split(" ", 1)
        games.append((words[0], words[1] if len(words) > 1 else ""))
    return games


def game_inputs(scratch):
    """The files some test games are written from: a short Ogg Vorbis tone and a file of MPEG frames."""
    inputs = {}
    ogg = os.path.join(scratch, "tone.ogg")
    wav = os.path.join(scratch, "tone.wav")
    if shutil.which("sox") and shutil.which("oggenc"):
        if subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "0.5", "sine", "440"]).returncode == 0 and \
                subprocess.run(["oggenc", "-Q", "-o", ogg, wav]).returncode == 0:
            inputs["<ogg>"] = ogg
        mp3 = os.path.join(scratch, "tone.mp3")
        frames = os.path.join(scratch, "frames.mp3")
        writer = os.path.join(SOURCE, "Platform", "AudioKit", "Tests")
        if subprocess.run(["sox", "-D", "-n", "-r", "48000", "-c", "1", mp3, "synth", "0.5", "sine", "330"],
                          stderr=subprocess.DEVNULL).returncode == 0:
            sys.path.insert(0, writer)
            try:
                import fsb5_writer
                with open(frames, "wb") as f:
                    f.write(b"".join(fsb5_writer.mpeg_frames(mp3)))
                inputs["<frames>"] = frames
            except Exception as error:  # the game is then reported as not made
                print("no MPEG frames: %s" % error, flush=True)
    # Nothing listens on the discard port of the loopback: the games' requests fail at once.
    inputs["<base URL>"] = "http://127.0.0.1:9/"
    inputs["<VRPN server address>"] = "127.0.0.1:9"
    inputs[""] = None
    return inputs


def make_game(build, tool, name, argument, inputs, root):
    shutil.copytree(os.path.join(build, "Demo"), root, symlinks=True)
    if name == "demo":
        return None
    command = [tool, os.path.join(root, "Demo_Data"), name]
    if argument and not argument.startswith("["):  # an optional word: the game is written without it
        if inputs.get(argument) is None:
            return "no input for %s %s" % (name, argument)
        command.append(inputs[argument])
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        return "the demo tool failed (%d): %s" % (result.returncode, result.stdout.strip()[-300:])
    return None


def stack_top(player_log):
    """The first frame of the crash report's stack trace, with its file and line."""
    try:
        with open(player_log, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError:
        return ""
    at = text.find("OUTPUTING STACK TRACE")
    for line in text[at:].splitlines() if at >= 0 else []:
        found = re.search(r"0x[0-9A-Fa-f]+ \(([^)]*)\) (\[[^\]]*\])? ?(\S+)", line)
        if found:
            return "%s %s" % (found.group(3), found.group(2) or "(" + found.group(1) + ")")
    for pattern in (r"Assertion .* failed.*", r"terminate called.*", r"Fatal error.*", r"Could not allocate memory.*"):
        found = re.search(pattern, text)
        if found:
            return found.group(0)[:200]
    return ""


def crash_folders(root, temp):
    found = [os.path.join(root, n) for n in os.listdir(root) if n.startswith("Crash_")]
    found += [os.path.join(temp, n) for n in os.listdir(temp) if re.fullmatch(r"crash_[0-9A-Fa-f]{32}", n)]
    return found


class Figures:
    """The walk's figures, by selected member (a member walked again after a crash counts once)."""

    def __init__(self):
        self.results = {}

    def add_log(self, lines):
        for line in lines:
            words = line.split()
            if line.startswith("result "):
                kinds = collections.Counter()
                for pair in words[4:]:
                    kind, _, count = pair.rpartition("=")
                    kinds[kind] += int(count)
                self.results[int(words[1])] = (int(words[3]), kinds)
            elif line.startswith("unreachable "):
                self.results[int(words[1])] = None

    def merge(self, other, key):
        for index, result in other.results.items():
            self.results[(key, index)] = result

    @property
    def members(self):
        return len(self.results)

    @property
    def unreachable(self):
        return sum(1 for r in self.results.values() if r is None)

    @property
    def calls(self):
        return sum(r[0] for r in self.results.values() if r is not None)

    @property
    def exceptions(self):
        total = collections.Counter()
        for r in self.results.values():
            if r is not None:
                total.update(r[1])
        return total


def walk_game(args, game, inputs):
    """Walks one game to the end; answers (figures, findings, note)."""
    name, argument = game
    figures = Figures()
    findings = []
    scratch = tempfile.mkdtemp(prefix="qorva_api_fuzz_", dir=args.scratch)
    try:
        root = os.path.join(scratch, "game")
        problem = make_game(args.build, args.tool, name, argument, inputs, root)
        if problem:
            return figures, findings, problem
        home = os.path.join(scratch, "home")
        temp = os.path.join(scratch, "tmp")
        os.makedirs(home)
        os.makedirs(temp)
        start_at = 0
        run = 0
        # A member that asks for more memory than the machine has fails inside the player's own
        # address space (the engine's out-of-memory path), not by the system's killer taking a neighbour.
        limit_bytes = int(args.memory_limit_gb * (1 << 30))

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))

        # A crash in the frame after a batch of members is walked again one member a frame, from
        # the batch's first member to its last, to name the member it follows.
        single_until = None
        unrepeated = None
        while True:
            run += 1
            log_path = os.path.join(scratch, "walk.log")
            player_log = os.path.join(scratch, "player.log")
            for path in (log_path, player_log):
                if os.path.exists(path):
                    os.remove(path)
            command = [os.path.join(root, "Demo"), "-batchmode", "-no-dialogs", "-frames", "2000000000",
                       "-logFile", player_log, "-api-fuzz", args.dll, "-api-fuzz-log", log_path,
                       "-api-fuzz-seed", str(args.seed), "-api-fuzz-from", str(start_at)]
            if args.share:
                command += ["-api-fuzz-share", args.share]
            if args.start is not None:
                command += ["-api-fuzz-start", str(args.start)]
            if args.count is not None:
                command += ["-api-fuzz-count", str(args.count)]
            for member in args.member:
                command += ["-api-fuzz-member", member]
            if args.per_frame:
                command += ["-api-fuzz-per-frame", str(args.per_frame)]
            if args.scene:
                command.append("-api-fuzz-scene")
            if single_until is not None:
                command += ["-api-fuzz-single-until", str(single_until)]
            for skip in args.skip:
                command += ["-api-fuzz-skip", skip]
            command += args.player_arg
            env = dict(os.environ)
            for variable in ("DISPLAY", "WAYLAND_DISPLAY", "QORVA_LOG_FILE"):
                env.pop(variable, None)
            env.update(HOME=home, XDG_CONFIG_HOME=home, TMPDIR=temp, QORVA_NO_MESSAGE_BOXES="1")
            with open(os.path.join(scratch, "output.txt"), "wb") as output:
                player = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                          cwd=root, env=env, start_new_session=True, preexec_fn=limit)
                with LIVE_LOCK:
                    LIVE.add(player)
                hung = False
                last_size, last_change = -1, time.monotonic()
                while player.poll() is None:
                    time.sleep(0.1)
                    size = os.path.getsize(log_path) if os.path.exists(log_path) else 0
                    if size != last_size:
                        last_size, last_change = size, time.monotonic()
                    elif time.monotonic() - last_change > args.stall_seconds:
                        hung = True
                        os.killpg(player.pid, signal.SIGKILL)
                        player.wait()
                with LIVE_LOCK:
                    LIVE.discard(player)
            lines = []
            if os.path.exists(log_path):
                with open(log_path, "rb") as f:
                    lines = f.read().decode("utf-8", "replace").splitlines()
            figures.add_log(lines)
            done = any(line.startswith("api-fuzz: done") for line in lines)
            folders = crash_folders(root, temp)
            status = player.returncode
            if unrepeated is not None and (done or any(line.startswith("result %d " % (single_until - 1)) for line in lines)):
                # Walked one member a frame, the batch did not crash again: the first finding stands.
                findings.append(unrepeated)
                unrepeated = None
            if single_until is not None and (done or any(line.startswith("result %d " % (single_until - 1)) for line in lines)):
                single_until = None
            if done and status == 0 and not folders and not hung:
                return figures, findings, None
            last = None
            after_frame = False
            batch_start = start_at
            for line in lines:
                if line.startswith("member "):
                    if after_frame:
                        batch_start = int(line.split()[1])
                    last = line.split(" ", 2)
                    after_frame = False
                elif line.startswith("frame ") or line.startswith("result "):
                    after_frame = line.startswith("frame ")
            how = "hang (no progress for %gs)" % args.stall_seconds if hung else \
                "signal %s" % signal.Signals(-status).name if status < 0 else \
                "status %d" % status if status != 0 else "crash folder"
            if folders and "crash folder" not in how:
                how += ", crash folder"
            member = last[2] if last else "(before the first member)"
            if done:
                member = "(at the quit, after the walk)"
            elif after_frame:
                member += " (in the frame after it)"
            finding = {"game": name, "member": member, "how": how, "stack": stack_top(player_log), "run": run}
            replay = after_frame and not done and single_until is None and batch_start < int(last[1])
            if replay:
                unrepeated = dict(finding, member=member + " (not repeated one member a frame)")
            else:
                findings.append(finding)
                unrepeated = None
            print("%s: %s: %s %s%s" % (name, finding["member"], how, finding["stack"],
                                       ", walking its frame again one member a frame" if replay else ""), flush=True)
            if args.keep:
                kept = os.path.join(args.keep, "%s_run%d" % (name.strip("-") or "demo", run))
                shutil.rmtree(kept, ignore_errors=True)
                os.makedirs(kept)
                for path in [log_path, player_log, os.path.join(scratch, "output.txt")] + folders:
                    if os.path.isdir(path):
                        shutil.copytree(path, os.path.join(kept, os.path.basename(path)))
                    elif os.path.exists(path):
                        shutil.copy(path, kept)
            for folder in folders:
                shutil.rmtree(folder, ignore_errors=True)
            if done or last is None:
                return figures, findings, None if done else "stopped: the walk did not reach a member"
            if replay:
                single_until = int(last[1]) + 1
                start_at = batch_start
            else:
                start_at = int(last[1]) + 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"), help="the build folder (Demo, Managed, bin)")
    parser.add_argument("--games", default="demo", help="comma-separated: demo and demo tool options, or all")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--share", default=None, help="K/N: only the members of share K of N")
    parser.add_argument("--start", type=int, default=None)
    parser.add_argument("--count", type=int, default=None)
    parser.add_argument("--member", action="append", default=[],
                        help="only this member id (or every overload of Type::Name); may be given more than once")
    parser.add_argument("--dll", default=None, help="the walk's assembly (default <build>/Managed/QorvaApiFuzz.dll)")
    parser.add_argument("--cases", default=None, help="a file of member ids to walk (one a line, text after the id ignored)")
    parser.add_argument("--player-arg", action="append", default=[], help="one more word for the player's command line")
    parser.add_argument("--skip", action="append", default=None, help="a skip list (default scripts/api-fuzz-skip.txt)")
    parser.add_argument("--scene", action="store_true",
                        help="call instance members on the game's own objects and assets of the member's type too")
    parser.add_argument("--per-frame", type=int, default=None)
    parser.add_argument("--jobs", type=int, default=2, help="games walked at once")
    parser.add_argument("--memory-limit-gb", type=float, default=16.0, help="the address space one player may take")
    parser.add_argument("--stall-seconds", type=float, default=30.0)
    parser.add_argument("--scratch", default=None)
    parser.add_argument("--keep", default=None, help="folder to keep the logs and crash folders of findings in")
    parser.add_argument("--json", default=None, help="file to write the figures and findings to")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.scratch = os.path.abspath(args.scratch) if args.scratch else None
    args.keep = os.path.abspath(args.keep) if args.keep else None
    args.tool = os.path.join(args.build, "bin", "DemoGame")
    args.dll = os.path.abspath(args.dll or os.path.join(args.build, "Managed", "QorvaApiFuzz.dll"))
    args.skip = [os.path.abspath(s) for s in (args.skip or [DEFAULT_SKIP])]
    if args.cases:
        with open(args.cases) as f:
            args.member += [line.split()[0] for line in f if line.strip() and not line.startswith("#")]
        if not args.member:
            parser.error("no member in " + args.cases)
    signal.signal(signal.SIGTERM, stop_all)
    signal.signal(signal.SIGINT, stop_all)

    options = dict(tool_games(args.tool))
    if args.games == "all":
        games = [("demo", "")] + sorted(options.items())
    else:
        games = []
        for name in args.games.split(","):
            if name != "demo" and name not in options:
                parser.error("no test game %s in the demo tool's usage" % name)
            games.append((name, options.get(name, "")))
    scratch = tempfile.mkdtemp(prefix="qorva_api_fuzz_inputs_", dir=args.scratch)
    inputs = game_inputs(scratch)
    started = time.monotonic()
    total = Figures()
    findings = []
    notes = {}
    per_game = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(walk_game, args, game, inputs): game[0] for game in games}
        for future in concurrent.futures.as_completed(futures):
            name = futures[future]
            figures, found, note = future.result()
            total.merge(figures, name)
            findings += found
            per_game[name] = {"members": figures.members, "calls": figures.calls, "findings": len(found)}
            if note:
                notes[name] = note
            print("%s: %d members, %d calls, %d findings%s" % (name, figures.members, figures.calls, len(found),
                                                                 ", " + note if note else ""), flush=True)
    shutil.rmtree(scratch, ignore_errors=True)
    seconds = time.monotonic() - started
    print("api-fuzz: %d games, %d members walked (%d unreachable), %d calls, %d managed exceptions, %d findings, %.0f s" %
          (len(games), total.members, total.unreachable, total.calls, sum(total.exceptions.values()), len(findings), seconds))
    for kind, count in total.exceptions.most_common():
        print("  %8d %s" % (count, kind))
    for finding in sorted(findings, key=lambda f: (f["member"], f["game"])):
        print("FINDING %s: %s: %s %s" % (finding["game"], finding["member"], finding["how"], finding["stack"]))
    for name, note in sorted(notes.items()):
        print("NOTE %s: %s" % (name, note))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"members": total.members, "calls": total.calls, "unreachable": total.unreachable,
                       "exceptions": dict(total.exceptions), "findings": findings, "notes": notes, "games": per_game,
                       "seconds": seconds}, f, indent=1, sort_keys=True)
    failed = bool(findings) or any(not n.startswith("no input") for n in notes.values())
    print("%d passed, %d failed" % (len(games) - len({f["game"] for f in findings} | set(notes)),
                                   len({f["game"] for f in findings} | set(notes))))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
