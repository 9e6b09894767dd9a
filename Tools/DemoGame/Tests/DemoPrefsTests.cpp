// The preferences test game run as users run it: the demo written again by the tool with
// "--prefs-game", run by the real player headless in a home folder of its own. Its script sets and
// saves preferences every frame and logs a marker after each call returned; the test kills the
// player (SIGKILL) while it does, or crashes it through "-test-crash prefs" right after a set, and
// then starts the game again with "-prefs-check": its log must show the last value the killed run
// had a marker for (or the one it set after it, which its marker did not reach). Journals written
// here byte by byte (a value holding whole records, one record damaged) are read and folded by the
// next start; and the preference folder on a small tmpfs is filled while the game sets a value
// every frame, with the space given back or not before it quits.

#include "TestGameSupport.h"

#include "Platform/Windows/Tests/JournalBytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/mount.h>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// The number of the log's last whole "DemoPrefsProbe: <word> <n>" line; 0 when there is none.
long LastMarker(const fs::path& log, const std::string& word)
{
    std::ifstream in(log);
    long last = 0;
    std::string line;
    const std::regex pattern("DemoPrefsProbe: " + word + " ([0-9]+)");
    std::smatch match;
    while (std::getline(in, line))
        if (std::regex_match(line, match, pattern))
            last = std::stol(match[1]);
    return last;
}

struct Stored
{
    long saves = 0;
    std::string slot;
    long counter = 0;
    long crash = 0;
    long quitAt = 0;
};

// Runs the game headless in `root`'s home with `arguments` until it ends (at most 120 s), logging to
// `name` + ".log" there; its exit status, and the log in `log`.
int RunGame(const fs::path& root, const fs::path& game, const std::string& arguments, const std::string& name, std::string& log)
{
    const fs::path logFile = root / (name + ".log");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME='" + (root / "home").string() +
                                "' timeout 120 '" + (game / "Demo").string() + "' -batchmode -no-dialogs " + arguments + " -logFile '" +
                                logFile.string() + "' > '" + (root / (name + ".out")).string() + "' 2>&1";
    const int status = std::system(command.c_str());
    log = ReadText(logFile);
    return status;
}

// Starts the game in `root`'s home with "-prefs-check": answers whether it logged what the store holds.
bool CheckStore(const fs::path& root, const fs::path& game, Stored& stored, std::string& log)
{
    const int status = RunGame(root, game, "-prefs-check", "check", log);
    std::smatch match;
    const std::regex line("DemoPrefsProbe: saves (-?[0-9]+), save slot '([^']*)', counter (-?[0-9]+), crash test (-?[0-9]+), quit at (-?[0-9]+)");
    if (status != 0 || !std::regex_search(log, match, line))
        return false;
    stored.saves = std::stol(match[1]);
    stored.slot = match[2];
    stored.counter = std::stol(match[3]);
    stored.crash = std::stol(match[4]);
    stored.quitAt = std::stol(match[5]);
    return true;
}

// Runs the game's loop (`mode`) in `root`'s home, logging to "loop.log", until its first marker
// (`word`) is logged (at most 120 s), then `seconds` more, and kills it. False when no marker came.
bool RunLoopAndKill(const fs::path& root, const fs::path& game, const char* mode, const std::string& word, int seconds)
{
    const fs::path log = root / "loop.log";
    testgame::BackgroundPlayer player(root, game / "Demo", {"-batchmode", "-no-dialogs", "-frames", "2000000000", mode, "-logFile", log.string()});
    const std::string marker = "DemoPrefsProbe: " + word + " ";
    for (int tick = 0; tick < 1200 && ReadText(log).find(marker) == std::string::npos; ++tick)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ReadText(log).find(marker) == std::string::npos)
        return false;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return true; // the player's destructor sends SIGKILL and waits for it
}
}  // namespace

// PlayerPrefs.Save in a loop, killed at 2, 3 and 5 s: the next start holds the last save that
// returned (or the values the loop set after it, which its marker did not reach).
TEST(PrefsGame, AKilledGameKeepsTheLastSaveThatReturned)
{
    Scratch scratch("qorva_prefs_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    for (int seconds : {2, 3, 5})
    {
        SCOPED_TRACE("killed after " + std::to_string(seconds) + " s");
        const fs::path root = scratch.root / ("save-" + std::to_string(seconds));
        fs::create_directories(root / "home");
        ASSERT_TRUE(RunLoopAndKill(root, game, "-prefs-save-loop", "saved", seconds)) << ReadText(root / "loop.log");
        const long last = LastMarker(root / "loop.log", "saved");
        ASSERT_GT(last, 0);
        Stored stored;
        std::string log;
        ASSERT_TRUE(CheckStore(root, game, stored, log)) << log;
        EXPECT_TRUE(stored.saves == last || stored.saves == last + 1) << stored.saves << " stored, last save " << last;
        // The string is set after the integer: a kill between the two leaves the one before.
        const bool slotOfSaves = stored.slot == "level " + std::to_string(stored.saves);
        const bool slotBefore = stored.saves == last + 1 && stored.slot == "level " + std::to_string(last);
        EXPECT_TRUE(slotOfSaves || slotBefore) << "'" << stored.slot << "' with " << stored.saves << " saves";
        EXPECT_EQ(stored.counter, -1);
    }
}

// A value set without Save survives a SIGKILL right after the set returned, and a crash.
TEST(PrefsGame, AValueSetWithoutSaveSurvivesAKillAndACrash)
{
    Scratch scratch("qorva_prefs_unsaved");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    const fs::path root = scratch.root / "run";
    fs::create_directories(root / "home");
    ASSERT_TRUE(RunLoopAndKill(root, game, "-prefs-set-loop", "set", 2)) << ReadText(root / "loop.log");
    const long last = LastMarker(root / "loop.log", "set");
    ASSERT_GT(last, 0);
    Stored stored;
    std::string log;
    ASSERT_TRUE(CheckStore(root, game, stored, log)) << log;
    EXPECT_TRUE(stored.counter == last || stored.counter == last + 1) << stored.counter << " stored, last set " << last;
    EXPECT_EQ(stored.saves, -1);

    // The crash switch's "prefs" kind sets "crash test" to the player's process id, then faults.
    std::string crashText;
    const int status = RunGame(root, game, "-test-crash prefs", "crash", crashText);
    EXPECT_NE(status, 0) << crashText;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(crashText, match, std::regex("after setting \"crash test\" to ([0-9]+): set"))) << crashText;
    const long value = std::stol(match[1]);
    Stored afterCrash;
    ASSERT_TRUE(CheckStore(root, game, afterCrash, log)) << log;
    EXPECT_EQ(afterCrash.crash, value);
    EXPECT_EQ(afterCrash.counter, stored.counter);
}

// Values that would take the store past what a start reads: the set that would pass it throws
// PlayerPrefsException in the script, and the next start reads every value set before it.
TEST(PrefsGame, ASetPastTheStoresLimitThrowsAndTheNextStartReadsEveryValueBefore)
{
    Scratch scratch("qorva_prefs_fill");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    const fs::path root = scratch.root / "run";
    fs::create_directories(root / "home");
    std::string fillText;
    ASSERT_EQ(RunGame(root, game, "-prefs-fill", "fill", fillText), 0) << fillText;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(fillText, match, std::regex("DemoPrefsProbe: filled ([0-9]+), refused: ([^\\n]*)"))) << fillText;
    // A million characters are three million bytes of store text: 20 fit under the limit.
    EXPECT_EQ(std::stol(match[1]), 20);
    EXPECT_EQ(match[2].str(), "Could not store preference value");
    EXPECT_NE(fillText.find("a change was refused"), std::string::npos) << fillText;

    Stored stored;
    std::string log;
    ASSERT_TRUE(CheckStore(root, game, stored, log)) << log;
    EXPECT_NE(log.find("DemoPrefsProbe: fill values 20"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be read"), std::string::npos) << log;
}

namespace
{
// A preference's registry value name: the key, "_h" and its hash (5381, then for each byte times 33
// XOR the byte taken as a signed char).
std::u16string PrefName(const std::string& key)
{
    uint32_t hash = 5381;
    for (char c : key)
        hash = (hash * 33) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    const std::string name = key + "_h" + std::to_string(hash);
    return std::u16string(name.begin(), name.end());
}

const journalbytes::Path kDemoKey = {u"Software", u"Qorva Samples", u"Qorva Demo"};

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}
} // namespace

// A killed game's journal, written here byte by byte in either format: "saves" set 20 times, with a
// save slot string between them whose bytes hold whole records setting "crash test" (one of the
// first format, and in the current format one with the journal's own salt, as a player name or a
// chat line from the network may). One byte of the slot's record is damaged (its length, its magic,
// its checksum, its last value byte): the next start reads saves 20 and no crash test, logs one
// damaged record, and its exit's fold leaves a store without the slot or any inner key.
TEST(PrefsGame, ADamagedRecordWhoseValueHoldsWholeRecordsPlantsNoneOfThem)
{
    Scratch scratch("qorva_prefs_planted");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    struct Damage
    {
        const char* name;
        int content; // the flipped byte's index in the slot record's content (length 0-3, checksum 4-7); -1: the magic; -2: its last byte
        unsigned char mask;
    };
    const Damage damages[] = {{"its length", 1, 0x02}, {"its magic", -1, 0x01}, {"its checksum", 6, 0x40}, {"its last value byte", -2, 0x01}};
    for (int version : {1, 2})
        for (const Damage& damage : damages)
        {
            const std::string name = std::string(version == 1 ? "first format, " : "current format, ") + damage.name;
            SCOPED_TRACE(name);
            const fs::path root = scratch.root / ("v" + std::to_string(version) + "-" + std::to_string(&damage - damages));
            const fs::path folder = root / "home" / ".config" / "qorva";
            fs::create_directories(folder);
            const journalbytes::Writer writer{version, 0x1F2E3D4C5B6A7988ull + static_cast<uint64_t>(&damage - damages)};
            const journalbytes::Writer old{1};
            std::string journal = writer.Header() + writer.CreateKey(kDemoKey);
            for (uint32_t i = 1; i <= 10; i++)
                journal += writer.SetDword(kDemoKey, PrefName("saves"), i);
            std::string slot = "Ann says " + old.SetDword(kDemoKey, PrefName("crash test"), 666);
            if (version == 2)
                slot += " and " + writer.SetDword(kDemoKey, PrefName("crash test"), 667);
            slot.push_back('\0'); // a preference string keeps its zero
            const size_t at = journal.size();
            journal += writer.SetValue(kDemoKey, PrefName("save slot"), 3, slot);
            const size_t end = journal.size();
            for (uint32_t i = 11; i <= 20; i++)
                journal += writer.SetDword(kDemoKey, PrefName("saves"), i);
            // The content's bytes lie after the magic (4 bytes) or the mark (2 bytes, then escaped).
            auto contentByte = [&](size_t index) {
                if (version == 1)
                    return at + 4 + index;
                size_t p = at + 2;
                for (size_t i = 0; i < index; i++)
                    p += static_cast<unsigned char>(journal[p]) == 0xC1 ? 2 : 1;
                return p;
            };
            const size_t flipped = damage.content == -1 ? at + 1 : damage.content == -2 ? end - 2 : contentByte(static_cast<size_t>(damage.content));
            journal[flipped] = static_cast<char>(journal[flipped] ^ damage.mask);
            std::ofstream(folder / "HKEY_CURRENT_USER.reg.journal", std::ios::binary) << journal;

            Stored stored;
            std::string log;
            ASSERT_TRUE(CheckStore(root, game, stored, log)) << log;
            EXPECT_EQ(stored.saves, 20);
            EXPECT_EQ(stored.slot, "none");
            EXPECT_EQ(stored.crash, -1);
            EXPECT_EQ(CountOf(log, "1 damaged record was skipped; every whole record after it is kept"), 1) << log;
            EXPECT_EQ(CountOf(log, "damaged record"), 1) << log;
            const std::string store = ReadText(folder / "HKEY_CURRENT_USER.reg");
            const std::u16string saves = PrefName("saves");
            EXPECT_NE(store.find("\"" + std::string(saves.begin(), saves.end()) + "\"=dword:00000014"), std::string::npos) << store;
            EXPECT_EQ(store.find("crash test"), std::string::npos) << store;
            EXPECT_EQ(store.find("save slot"), std::string::npos) << store;
            EXPECT_EQ(ReadText(folder / "HKEY_CURRENT_USER.reg.journal").substr(0, 8), "QREGJRN2");
        }
}

namespace
{
// The log of a running player, read as it grows: the last "DemoPrefsProbe: set <n>" and how often
// a text was seen.
struct LogFollower
{
    fs::path path;
    std::string text;
    size_t scanned = 0;
    long lastSet = 0;

    void Read()
    {
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(text.size()));
        std::ostringstream more;
        more << in.rdbuf();
        text += more.str();
        const std::string marker = "DemoPrefsProbe: set ";
        for (size_t at = text.find(marker, scanned); at != std::string::npos; at = text.find(marker, at + 1))
        {
            const size_t eol = text.find('\n', at);
            if (eol == std::string::npos)
                break; // the line is not whole yet
            lastSet = std::stol(text.substr(at + marker.size(), eol - at - marker.size()));
            scanned = eol;
        }
    }
};

// Waits until `done` holds, calling `tick` between looks (at most `limitSeconds`: a bound against
// a hung player only); answers whether it held.
template<class Done, class Tick>
bool WaitUntil(int limitSeconds, Done done, Tick tick)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A file that takes every byte its file system has left, written again whenever some comes free.
struct Filler
{
    int fd = -1;
    explicit Filler(const fs::path& path) { fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600); }
    ~Filler()
    {
        if (fd >= 0)
            close(fd);
    }
    void Fill() const
    {
        static const std::string chunk(4096, 'f');
        while (fd >= 0 && write(fd, chunk.data(), chunk.size()) > 0)
        {
        }
    }
};

// The preference folder of `root`'s home as a tmpfs of `size`, in a mount namespace of this test
// program's own (it goes with the process). Empty, or why it cannot be.
std::string MountSmallDisk(const fs::path& folder, const char* size)
{
    static bool privateMounts = false;
    if (!privateMounts)
    {
        if (unshare(CLONE_NEWNS) != 0)
            return std::string("no mount namespace can be made here: ") + std::strerror(errno);
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("the mounts cannot be made private: ") + std::strerror(errno);
        privateMounts = true;
    }
    fs::create_directories(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0)
        return std::string("no tmpfs can be mounted: ") + std::strerror(errno);
    return std::string();
}

struct SmallDiskRun
{
    long lastFrame = 0;
    int status = -1;
    std::string log;
    fs::path mounted;
    ~SmallDiskRun()
    {
        if (!mounted.empty())
            umount2(mounted.c_str(), MNT_DETACH);
    }
};

// The set loop on a 400 KiB preference folder: 8,000 frames (a record of 152 bytes a frame, three
// times what the disk holds), then the disk filled by another file until the game fails to append,
// 2,000 frames more; then, with `giveSpaceBack`, the tmpfs grown to 2 MiB and 16,000 frames more
// (more than the space given back holds); then the game is told to quit. Empty, or what failed.
std::string RunOnSmallDisk(const fs::path& root, const fs::path& game, bool giveSpaceBack, SmallDiskRun& run)
{
    const fs::path folder = root / "home" / ".config" / "qorva";
    const std::string notMounted = MountSmallDisk(folder, "400k");
    if (!notMounted.empty())
        return "skip: " + notMounted;
    run.mounted = folder;
    const fs::path until = root / "quit-now";
    LogFollower log{root / "loop.log"};
    std::string failure;
    {
        testgame::BackgroundPlayer player(root, game / "Demo",
                                          {"-batchmode", "-no-dialogs", "-frames", "2000000000", "-prefs-set-loop", "-prefs-until-file",
                                           until.string(), "-logFile", log.path.string()});
        auto nothing = [] {};
        const std::string appendFailed = "changes could not be written to";
        if (!WaitUntil(120, [&] { return log.Read(), log.lastSet >= 8000; }, nothing))
            failure = "the loop did not reach frame 8,000";
        else if (log.text.find(appendFailed) != std::string::npos)
            failure = "an append failed while the disk had room";
        Filler filler(folder / "filler");
        long failedAt = 0;
        if (failure.empty() && !WaitUntil(120, [&] { return log.Read(), log.text.find(appendFailed) != std::string::npos; }, [&] { filler.Fill(); }))
            failure = "no append failed on the full disk";
        failedAt = log.lastSet;
        if (failure.empty() && !WaitUntil(120, [&] { return log.Read(), log.lastSet >= failedAt + 2000; }, [&] { filler.Fill(); }))
            failure = "the loop stopped on the full disk";
        if (failure.empty() && giveSpaceBack)
        {
            const long grownAt = log.lastSet;
            if (mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT, "size=2m") != 0)
                failure = std::string("the tmpfs could not grow: ") + std::strerror(errno);
            else if (!WaitUntil(120, [&] { return log.Read(), log.lastSet >= grownAt + 16000; }, nothing))
                failure = "the loop stopped after the space came back";
        }
        std::ofstream(until.string()) << "quit";
        auto ended = [&] {
            if (waitpid(player.pid, &run.status, WNOHANG) != player.pid)
                return false;
            player.pid = -1;
            return true;
        };
        if (failure.empty() && !WaitUntil(120, ended, [&] {
                if (!giveSpaceBack)
                    filler.Fill();
            }))
            failure = "the player did not quit";
    }
    log.Read();
    run.log = log.text;
    run.lastFrame = LastMarker(log.path, "last frame");
    if (failure.empty() && run.lastFrame <= 0)
        failure = "the game logged no last frame";
    return failure.empty() ? failure : failure + "\n" + run.log.substr(run.log.size() > 4000 ? run.log.size() - 4000 : 0);
}
} // namespace

// A disk smaller than the journal's bound, filled while the game sets a value every frame without
// saving, then grown again: the quit keeps the last value the loop set and the one set in
// OnApplicationQuit, one append failure is logged, and no quit line speaks of values lost.
TEST(PrefsGame, OnADiskThatFillsAndGrowsAgainTheQuitKeepsTheLastValues)
{
    Scratch scratch("qorva_prefs_small_disk");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    const fs::path root = scratch.root / "run";
    SmallDiskRun run;
    const std::string failure = RunOnSmallDisk(root, game, true, run);
    if (failure.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << failure.substr(6);
    ASSERT_EQ(failure, "");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_EQ(CountOf(run.log, "changes could not be written to"), 1);
    EXPECT_EQ(run.log.find("could not be written as the player quits"), std::string::npos);
    Stored stored;
    std::string log;
    ASSERT_TRUE(CheckStore(root, game, stored, log)) << log;
    EXPECT_EQ(stored.counter, run.lastFrame);
    EXPECT_EQ(stored.quitAt, run.lastFrame);
}

// The same disk never given back: the quit's line names the values it could not write (the loop's
// and OnApplicationQuit's among them) and says they are lost; nothing logged from the quit on
// speaks of keeping them. The next start reads what the journal took.
TEST(PrefsGame, OnADiskThatStaysFullTheQuitNamesTheValuesItCouldNotWrite)
{
    Scratch scratch("qorva_prefs_full_disk");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    const fs::path root = scratch.root / "run";
    SmallDiskRun run;
    const std::string failure = RunOnSmallDisk(root, game, false, run);
    if (failure.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << failure.substr(6);
    ASSERT_EQ(failure, "");
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    std::smatch line;
    ASSERT_TRUE(std::regex_search(run.log, line, std::regex("PlayerPrefs: ([0-9]+) preference values? could not be written as the player quits "
                                                           "\\(No space left on device\\) and (is|are) lost: ([^\\n]*)")))
        << run.log.substr(run.log.size() > 3000 ? run.log.size() - 3000 : 0);
    const std::string names = line[3].str();
    EXPECT_EQ(std::stoi(line[1].str()), CountOf(names, ", ") + 1) << names;
    EXPECT_NE(names.find("\"counter\""), std::string::npos) << names;
    EXPECT_NE(names.find("\"quit at\""), std::string::npos) << names;
    const size_t quitting = run.log.find("DemoPrefsProbe: OnApplicationQuit at frame");
    ASSERT_NE(quitting, std::string::npos);
    EXPECT_EQ(run.log.find("kept", quitting), std::string::npos) << run.log.substr(quitting);
    Stored stored;
    std::string log;
    ASSERT_TRUE(CheckStore(root, game, stored, log)) << log;
    EXPECT_GT(stored.counter, 8000);
    EXPECT_LT(stored.counter, run.lastFrame);
    EXPECT_EQ(stored.quitAt, -1);
}
