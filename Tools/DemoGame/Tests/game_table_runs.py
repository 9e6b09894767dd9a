#!/usr/bin/env python3
"""The demo tool's table of test games, driven from outside.

    game_table_runs.py usage|every-game-quits|fixed-clock --tool <DemoGame> --demo <built Demo folder>

usage             "--help", "-h", "--list" and refused options, with no folder made for any of them; the
                  README's table of test games is the tool's "--list --markdown", whose rows "--list" names.
every-game-quits  every game "--list" names is written and run briefly in batch mode with "-frames 3":
                  each one quits by itself, in time, saying so, and its log names no class of the
                  engine assembly's that the assembly lacks; its built-in resources file holds every
                  built-in resource of the engine's list under its local id and class, and the GUI's
                  and the canvas's shaders.
fixed-clock       the physics game run twice with "-frames 30 -capture-framerate 50": the two logs are
                  the same once the real-time numbers are masked, and the clock stepped 1/50 s a frame.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

RUN_SECONDS = 60  # a run that has not quit by then never will: the test fails rather than hangs


def run(command, cwd=None, timeout=60):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=timeout)


def fail(message):
    print("FAIL: " + message)
    return 1


def report(check, counted, errors):
    """Prints each failure and the check's closing line; the exit status."""
    for error in errors:
        print("FAIL: " + error)
    print(f"{check}: {counted}, {len(errors)} failures")
    return 1 if errors else 0


def listed_games(tool):
    listing = run([tool, "--list"])
    games = []
    for line in listing.stdout.splitlines():
        name, _, description = line.partition(" ")
        games.append((name, description.strip()))
    return listing, games


def check_usage(tool, scratch):
    errors = []
    workdir = os.path.join(scratch, "cwd")
    os.makedirs(workdir)
    for words, status in ((["--help"], 0), (["-h"], 0), (["--help", "extra"], 0), (["--bogus"], 2), (["-x", "word"], 2),
                          (["--empty-game", "only-one"], 2), ([], 2),
                          # Words after the data folder that no row's switches take: an unknown word after a
                          # row's switches, a missing "<word>", one too many.
                          (["data", "--particle-game", "--bogus"], 2), (["data", "--cluster"], 2),
                          (["data", "--physics", "extra"], 2), (["data", "--game"], 2)):
        result = run([tool] + words, cwd=workdir)
        shown = result.stdout if status == 0 else result.stderr
        if result.returncode != status:
            errors.append(f"{words}: exit {result.returncode}, wanted {status}")
        if not shown.startswith("usage: DemoGame") and "\nusage: DemoGame" not in shown:
            errors.append(f"{words}: no usage on {'stdout' if status == 0 else 'stderr'}: {shown!r}")
        if os.listdir(workdir):
            errors.append(f"{words}: left {os.listdir(workdir)} in the working folder")
            for leftover in os.listdir(workdir):
                shutil.rmtree(os.path.join(workdir, leftover), ignore_errors=True)
    listing, games = listed_games(tool)
    if listing.returncode != 0:
        errors.append(f"--list: exit {listing.returncode}")
    names = [name for name, _ in games]
    if len(names) != len(set(names)) or len(names) < 10 or "demo" not in names:
        errors.append(f"--list: names not unique, too few or without the demo: {names}")
    for name, description in games:
        if not re.fullmatch(r"[a-z0-9][a-z0-9-]*", name) or not description:
            errors.append(f"--list: bad line for {name!r}: {description!r}")
    # The README's table is the tool's, row for row, and names the games "--list" names.
    table = run([tool, "--list", "--markdown"])
    readme = read(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "README.md"))
    section = readme.partition("\n## Test games\n")[2].partition("\n## ")[0]
    readme_rows = [line for line in section.splitlines() if line.startswith("|")]
    if table.returncode != 0 or readme_rows != table.stdout.splitlines():
        errors.append(f"README.md's test-games table is not `DemoGame --list --markdown` (exit {table.returncode}):\n" + table.stdout)
    table_names = [row.split("|")[1].strip().strip("`") for row in table.stdout.splitlines()[2:]]
    if table_names != names:
        errors.append(f"--list --markdown names {table_names}, --list {names}")
    # A name the table does not hold is refused (every-game-quits writes each one it holds).
    unknown = run([tool, os.path.join(scratch, "data"), "--game", "no-such-game"], cwd=workdir)
    if unknown.returncode == 0 or "no-such-game" not in unknown.stderr:
        errors.append(f"--game no-such-game: exit {unknown.returncode}, {unknown.stderr!r}")
    return report("usage", f"{len(games)} games listed", errors)


def isolated_prefix():
    """A network namespace of the run's own when the machine gives one (the network games' probes
    then reach nothing outside), else none."""
    try:
        if run(["unshare", "-rn", "true"], timeout=10).returncode == 0:
            return ["unshare", "-rn"]
    except (OSError, subprocess.TimeoutExpired):
        pass
    return []


def make_game(tool, demo, folder, name):
    shutil.copytree(demo, folder, symlinks=True)
    return run([tool, os.path.join(folder, "Demo_Data"), "--game", name])


# Games whose scripts load assemblies from arrays: the managed runtime copies such an assembly's bytes
# and keeps the copy as long as the assembly is loaded, which is until the process ends (reported
# from the runtime's unnamed frames alone), so under the leak checker their runs also suppress the
# runtime's own blocks.
RAW_ASSEMBLY_GAMES = {"mod-reload"}


def raw_assembly_leak_options(folder):
    """LSAN_OPTIONS with its suppressions extended by the runtime's module; None outside the leak checker."""
    options = os.environ.get("LSAN_OPTIONS", "")
    match = re.search(r"suppressions=(\S+)", options)
    if not match:
        return None
    extended = os.path.join(folder, "lsan-suppressions.txt")
    with open(match.group(1), encoding="utf-8") as base, open(extended, "w", encoding="utf-8") as out:
        out.write(base.read() + "\n# The copy of a script's raw-loaded assembly.\nleak:libmonosgen-2.0.so.1\n")
    return options[:match.start(1)] + extended + options[match.end(1):]


def play(folder, arguments, log, prefix=(), raw_assemblies=False):
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME")}
    env["HOME"] = home
    leak_options = raw_assembly_leak_options(folder) if raw_assemblies else None
    if leak_options:
        env["LSAN_OPTIONS"] = leak_options
    command = list(prefix) + [os.path.join(folder, "Demo"), "-batchmode", "-no-dialogs"] + arguments + ["-logFile", log]
    try:
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=RUN_SECONDS)
        return result.returncode
    except subprocess.TimeoutExpired:
        return None


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as text:
            return text.read()
    except OSError:
        return ""


# The built-in resources every player has: local id, name, class id (the engine finds them by name
# and class; its table gives each its local id in "Resources/qorva default resources").
SKIN_IMAGES = ["box", "button active", "button hover", "button on hover", "button on", "button", "horizontal scrollbar thumb",
               "horizontal scrollbar", "horizontalslider", "slider thumb active", "slider thumb", "slidert humb hover", "toggle active",
               "toggle hover", "toggle on hover", "toggle on", "toggle on active", "toggle", "vertical scrollbar thumb",
               "vertical scrollbar", "verticalslider", "window on", "window", "textfield", "textfield on", "textfield hover"]
BUILTIN_RESOURCES = [
    (17, "Internal-ErrorShader.shader", 48), (68, "Internal-Clear.shader", 48), (69, "Internal-Colored.shader", 48),
    (10001, "Soft.psd", 28), (10100, "Arial.ttf", 21), (10101, "Font.shader", 48), (10102, "Arial.ttf", 128),
    (10103, "Arial.ttf", 28), (10202, "Cube.fbx", 43), (10206, "New-Cylinder.fbx", 43), (10207, "New-Sphere.fbx", 43),
    (10208, "New-Capsule.fbx", 43), (10209, "New-Plane.fbx", 43), (10210, "Quad.fbx", 43), (10211, "icosphere.fbx", 43),
    (10212, "icosahedron.fbx", 43), (10213, "pyramid.fbx", 43), (10200, "Sphere.fbx", 43), (10203, "Cylinder.fbx", 43),
    (10204, "Plane.fbx", 43), (10205, "Capsule.fbx", 43), (10401, "EscToExit_back.png", 28), (10402, "EscToExit_text.png", 28),
    (10411, "WarningSign.psd", 28), (11000, "GameSkin/GameSkin.guiskin", 114)] + [
    (11001 + i, "GameSkin/%s.png" % image, 28) for i, image in enumerate(SKIN_IMAGES)] + [
    (11998, "DeveloperConsole", 115), (11999, "UserAuthorizationDialog", 115), (12001, "GUISkin", 115)]
# The immediate-mode GUI's and the canvas's shaders, which the built-in resources hold too: the script
# mapper of every game names them into that file.
GUI_SHADERS = ["Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText", "Hidden/Internal-GUITextureBlit", "UI/Default",
               "UI/DefaultETC1"]
READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "read_serialized_file.py")
OBJECT_LINE = re.compile(r" object (-?\d+) class (\d+) script -?\d+ size \d+ tree \d+ (ok|MISMATCH)$")


def builtin_resource_errors(name, folder):
    """What the game's built-in resources file lacks of the list, read by the independent reader."""
    path = os.path.join(folder, "Demo_Data", "Resources", "qorva default resources")
    read = run([sys.executable, READER, path])
    objects = {}
    for line in read.stdout.splitlines():
        match = OBJECT_LINE.search(line)
        if match:
            objects[int(match.group(1))] = int(match.group(2))
    if read.returncode != 0 or not objects:
        return [f"{name}: its built-in resources do not read: {read.stdout[-400:]}"]
    errors = [f"{name}: built-in resource {resource!r} (class {class_id}) is not at local id {local_id}: "
              f"{'class ' + str(objects[local_id]) if local_id in objects else 'nothing'} there"
              for local_id, resource, class_id in BUILTIN_RESOURCES if objects.get(local_id) != class_id]
    with open(path, "rb") as data:
        held = data.read()
    errors += [f"{name}: the built-in resources hold no shader {shader!r}" for shader in GUI_SHADERS
               if ('Shader "%s"' % shader).encode() not in held]
    return errors


# The line a class table logs for a class its assembly lacks, for the engine assembly.
ENGINE_CLASS_MISSING = re.compile(r"Unable to find (?:type|method \S+ in) \[QorvaEngine\.dll\](\S+)")

# Games whose own scripts may end them before the third frame: the speech game's script quits on
# the recognition system's error, which the table's runs (no recording device) raise at a time of
# the capture thread's, before or after the third frame.
QUIT_BEFORE_FRAME_3 = {"human-pose", "speech"}


def check_every_game_quits(tool, demo, scratch):
    _, games = listed_games(tool)
    prefix = isolated_prefix()

    def one(name):
        folder = os.path.join(scratch, name)
        made = make_game(tool, demo, folder, name)
        if made.returncode != 0:
            return f"{name}: the tool exited {made.returncode}: {made.stderr[-500:]}"
        resources = builtin_resource_errors(name, folder)
        if resources:
            shutil.rmtree(folder, ignore_errors=True)
            return "\n".join(resources)
        log = os.path.join(folder, "output.txt")
        status = play(folder, ["-frames", "3"], log, prefix, name in RAW_ASSEMBLY_GAMES)
        text = read(log)
        shutil.rmtree(folder, ignore_errors=True)
        if status is None:
            return f"{name}: still running after {RUN_SECONDS} s with -frames 3"
        if status != 0:
            return f"{name}: the player exited {status}; log ends: {text[-800:]}"
        if "DemoFrameClock: quitting after 3 frames" not in text and name not in QUIT_BEFORE_FRAME_3:
            return f"{name}: no frame-limit quit in the log; it ends: {text[-800:]}"
        # The engine assembly every game carries holds every class the engine's class tables name.
        missing = sorted(set(ENGINE_CLASS_MISSING.findall(text)))
        if missing:
            return f"{name}: the engine assembly lacks {', '.join(missing)}"
        return None

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        errors = [e for e in pool.map(one, [name for name, _ in games]) if e]
    return report("every-game-quits", f"{len(games)} games run", errors)


# Real-time numbers: a number with the unit "ms" or "seconds" (game time is logged in "s" and stays).
TIMING = re.compile(r"\b\d+(?:\.\d+)?(?= ?(?:ms|seconds)\b)")
# Two engine lines carry per-process identifiers rather than times: the GL context's handle, and
# the GI worker threads' ids, which the workers write themselves, in no fixed order among the lines.
CONTEXT_HANDLE = re.compile(r"(Context handle )-?\d+")
WORKER_THREAD = re.compile(r"^  Thread -> id: [0-9a-f]+ -> priority: ")


def masked(text):
    lines = []
    for line in text.splitlines():
        if WORKER_THREAD.match(line):
            continue
        lines.append(CONTEXT_HANDLE.sub(r"\1#", TIMING.sub("#", line)))
    return lines


def check_fixed_clock(tool, demo, scratch):
    folder = os.path.join(scratch, "physics")
    made = make_game(tool, demo, folder, "physics")
    if made.returncode != 0:
        return fail(f"the tool exited {made.returncode}: {made.stderr[-500:]}")
    log = os.path.join(folder, "output.txt")
    logs = []
    for _ in range(2):
        status = play(folder, ["-frames", "30", "-capture-framerate", "50"], log)
        if status != 0:
            return fail(f"the player exited {status}: {read(log)[-800:]}")
        logs.append(read(log))
    errors = []
    for needed in ("DemoFrameClock: capture frame rate 50", "DemoFrameClock: quitting after 30 frames",
                   "frame 2, game time 0.0400 s", "frame 26, game time 0.5400 s"):
        if needed not in logs[0]:
            errors.append(f"the log lacks {needed!r}")
    first, second = masked(logs[0]), masked(logs[1])
    if first != second:
        import difflib
        errors.append("the two runs' logs differ:\n" + "\n".join(list(difflib.unified_diff(first, second, lineterm=""))[:60]))
    # A refused value is said in the log and leaves the clock free.
    status = play(folder, ["-frames", "2", "-capture-framerate", "fast"], log)
    text = read(log)
    if status != 0 or "DemoFrameClock: -capture-framerate needs a whole number above 0; ignored" not in text or \
            "DemoFrameClock: capture frame rate" in text:
        errors.append(f"'-capture-framerate fast': exit {status}, log: {text[-800:]}")
    return report("fixed-clock", f"{len(first)} lines compared", errors)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=["usage", "every-game-quits", "fixed-clock"])
    parser.add_argument("--tool", required=True)
    parser.add_argument("--demo", required=True)
    args = parser.parse_args()
    args.tool, args.demo = os.path.abspath(args.tool), os.path.abspath(args.demo)
    with tempfile.TemporaryDirectory(prefix="game_table_") as scratch:
        if args.check == "usage":
            return check_usage(args.tool, scratch)
        if args.check == "every-game-quits":
            return check_every_game_quits(args.tool, args.demo, scratch)
        return check_fixed_clock(args.tool, args.demo, scratch)


if __name__ == "__main__":
    sys.exit(main())
