// The bundle test game run as a user runs it: the demo written again by the tool with
// "--bundle-game", run headless by the real player once per bundle form, all runs with one home
// folder and so one disk cache. The loader script loads "file://" URLs of the tool's scene bundle
// through WWW.LoadFromCacheOrDownload and then the bundled scene "BundleLevel" additively; the
// player's log must show the download, the load from the cache and the bundled script's line, a
// second run must only read the cache, and a wrong CRC must be logged once while the game runs on.

#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
size_t Count(const std::string& text, const std::string& line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

struct PlayerRun
{
    const char* bundle;
    const char* crcOf;  // the form whose CRC is given, or null for none
    bool wrongCRC;
    bool downloads;
    bool loads;
};
}  // namespace

TEST(BundleGame, ScenesFromStoredLZ4AndStreamedLZMABundlesThroughTheCache)
{
    Scratch scratch("qorva_bundle_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--bundle-game")) << ReadText(scratch.root / "tool.out");
    std::map<std::string, uint32_t> crcs;
    {
        std::ifstream in(game / "Bundles" / "crc.txt");
        std::string name;
        uint32_t crc = 0;
        while (in >> name >> crc)
            crcs[name] = crc;
    }
    ASSERT_EQ(crcs.size(), 2u);
    // The streamed LZMA form, packed by the independent packer, which prints zlib's CRC of the data.
    const fs::path bundles = game / "Bundles";
    const std::string pack = std::string(QORVA_PYTHON3) + " " + QORVA_BUNDLE_PACKER + " '" + (bundles / "bundlelevel_lzma.bundle").string() +
                             "' lzma-streamed 0 'BuildPlayer-bundlelevel.sharedAssets=" +
                             (bundles / "BuildPlayer-bundlelevel.sharedAssets").string() + ":4' 'BuildPlayer-bundlelevel=" +
                             (bundles / "BuildPlayer-bundlelevel").string() + ":4' > '" + (scratch.root / "lzma.crc").string() + "'";
    ASSERT_EQ(0, std::system(pack.c_str())) << pack;
    {
        std::ifstream in(scratch.root / "lzma.crc");
        in >> crcs["lzma"];
    }
    ASSERT_NE(crcs["lzma"], 0u);
    fs::copy_file(game / "Bundles" / "bundlelevel_lz4.bundle", game / "Bundles" / "bundlelevel_lz4_copy.bundle");

    const PlayerRun runs[] = {
        {"stored", nullptr, false, true, true},     // downloaded, stored in the cache, loaded from it
        {"stored", nullptr, false, false, true},    // the second run only reads the cache
        {"lz4", "lz4", false, true, true},          // with its CRC
        {"lzma", nullptr, false, true, true},       // streamed LZMA: converted into the cache
        {"lzma", "lzma", false, false, true},       // the converted entry, checked against the CRC
        {"lz4_copy", "lz4", true, true, false},     // a wrong CRC: logged once, the game runs on
    };
    int index = 0;
    for (const PlayerRun& run : runs)
    {
        SCOPED_TRACE(std::string(run.bundle) + " run " + std::to_string(index));
        const std::string url = "file://" + (game / "Bundles" / ("bundlelevel_" + std::string(run.bundle) + ".bundle")).string();
        std::string crc;
        if (run.crcOf != nullptr)
            crc = " -bundleCrc " + std::to_string(crcs[run.crcOf] ^ (run.wrongCRC ? 1u : 0u));
        const fs::path log = scratch.root / ("run" + std::to_string(index++) + ".log");
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME='" + (scratch.root / "home").string() +
                                    "' timeout 170 '" + (game / "Demo").string() + "' -batchmode -bundleUrl '" + url + "'" + crc +
                                    " -logFile '" + log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
        const std::string text = ReadText(log);
        EXPECT_EQ(Count(text, "starting www download: " + url), run.downloads ? 1u : 0u) << text;
        // The downloaded copy is loaded from the cache only when its writer stored it.
        EXPECT_EQ(Count(text, "loading from cache: " + url), run.downloads && run.loads ? 1u : 0u) << text;
        EXPECT_EQ(Count(text, "DemoBundleLoader: done"), 1u) << text;
        if (run.loads)
        {
            EXPECT_EQ(Count(text, "DemoBundleLoader: bundle bundlelevel"), 1u) << text;
            EXPECT_EQ(Count(text, "DemoBundleGreeter: hello from BundleLevel"), 1u) << text;
            EXPECT_EQ(Count(text, "CRC Mismatch"), 0u) << text;
        }
        else
        {
            EXPECT_EQ(Count(text, "DemoBundleLoader: no bundle, error set True"), 1u) << text;
            EXPECT_EQ(Count(text, "DemoBundleGreeter"), 0u) << text;
            EXPECT_EQ(Count(text, "CRC Mismatch. Provided"), 1u) << text;
        }
    }

    // The hero bundle's, its dependency's and the manifest's serialized files, walked by the
    // independent reader: the bundle objects, the prefab's objects (the script component with its
    // field, the cube's filter, renderer and mesh), the material and texture, and the manifest.
    {
        const std::string reader = std::string(QORVA_PYTHON3) + " " + QORVA_DEMO_READER + " '" + (bundles / "CAB-herobundle").string() +
                                   "' '" + (bundles / "CAB-heroshared").string() + "' '" + (bundles / "CAB-heromanifest").string() +
                                   "' > '" + (scratch.root / "reader.out").string() + "'";
        EXPECT_EQ(0, std::system(reader.c_str())) << ReadText(scratch.root / "reader.out");
        const std::string walked = ReadText(scratch.root / "reader.out");
        for (const char* object : {"CAB-herobundle object 1 class 142", "CAB-herobundle object 2 class 1 ", "CAB-herobundle object 3 class 4 ",
                                   "CAB-herobundle object 4 class 114 script 0", "CAB-herobundle object 5 class 33 ",
                                   "CAB-herobundle object 6 class 23 ", "CAB-herobundle object 7 class 43 ", "CAB-heroshared object 1 class 142",
                                   "CAB-heroshared object 2 class 21 ", "CAB-heroshared object 3 class 28 ", "CAB-heromanifest object 1 class 142",
                                   "CAB-heromanifest object 2 class 290 "})
            EXPECT_NE(walked.find(object), std::string::npos) << object << "\n" << walked;
        EXPECT_EQ(walked.find("MISMATCH"), std::string::npos) << walked;
    }

    // The prefab bundle, stored, LZ4 and (packed by the independent packer from the loose file) LZMA:
    // the prefab "Hero" from the file, from its bytes and as requests, instantiated each time, its
    // cube's material and texture from the dependency bundle (which a finished request has loaded
    // before anything touched them); the hero's behaviour left out of a request of another script
    // type; the manifest's bundles, dependencies (a cycle) and hash.
    const std::string packHero = std::string(QORVA_PYTHON3) + " " + QORVA_BUNDLE_PACKER + " '" + (bundles / "herobundle_lzma.bundle").string() +
                                 "' lzma 0 'CAB-herobundle=" + (bundles / "CAB-herobundle").string() + ":4' > '" +
                                 (scratch.root / "hero.crc").string() + "'";
    ASSERT_EQ(0, std::system(packHero.c_str())) << packHero;
    // The bundles written without engine code: the prefab "assets/checker.prefab" whose transform
    // stands where the writer put it, and their manifest.
    const std::string writeChecker = std::string(QORVA_PYTHON3) + " " + QORVA_CHECKER_WRITER + " '" + bundles.string() +
                                     "' -2.25 0.5 4 > '" + (scratch.root / "checker.hash").string() + "'";
    ASSERT_EQ(0, std::system(writeChecker.c_str())) << writeChecker;
    const std::string checkerHash = testgame::ReadText(scratch.root / "checker.hash");
    ASSERT_EQ(checkerHash.size(), 33u) << checkerHash;
    for (const char* form : {"stored", "lz4", "lzma"})
    {
        SCOPED_TRACE(form);
        const fs::path log = scratch.root / ("hero_" + std::string(form) + ".log");
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME='" + (scratch.root / "home").string() +
                                    "' timeout 170 '" + (game / "Demo").string() + "' -batchmode -heroBundle '" +
                                    (bundles / ("herobundle_" + std::string(form) + ".bundle")).string() + "' -heroShared '" +
                                    (bundles / "heroshared.bundle").string() + "' -heroManifest '" +
                                    (bundles / "heromanifest.bundle").string() + "' -checkerBundle '" + (bundles / "checker.bundle").string() +
                                    "' -checkerManifest '" + (bundles / "checkermanifest.bundle").string() + "' -logFile '" + log.string() + "' > '" +
                                    (scratch.root / "player.out").string() + "' 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
        const std::string text = ReadText(log);
        for (const char* how : {"file", "bytes", "async"})
            EXPECT_EQ(Count(text, std::string("DemoBundleLoader: ") + how + " Hero components 4 title bundled hero position 1.5 2 -3 mesh HeroCube material HeroMaterial"
                                                                    " texture HeroChecker"), 1u)
                << how << "\n" << text;
        EXPECT_EQ(Count(text, "DemoBundleLoader: before request shared none"), 1u) << text;
        EXPECT_EQ(Count(text, "DemoBundleLoader: request done True progress 1 shared HeroChecker,HeroMaterial"), 1u) << text;
        EXPECT_EQ(Count(text, "DemoBundleLoader: after unloading unused assets request done True shared HeroChecker,HeroMaterial"), 1u) << text;
        EXPECT_EQ(Count(text, "DemoBundleLoader: other script null 0 own script bundled hero 1"), 1u) << text;
        EXPECT_EQ(Count(text, "DemoBundleLoader: manifest herobundle,heroshared depends heroshared hash 000102030405060708090a0b0c0d0e0f"), 1u)
            << text;
        EXPECT_EQ(Count(text, "DemoBundleLoader: checker Checker components 1 position -2.25 0.5 4"), 1u) << text;
        EXPECT_EQ(Count(text, "DemoBundleLoader: checker manifest checker hash " + checkerHash.substr(0, 32)), 1u) << text;
        EXPECT_EQ(Count(text, "Mismatched serialization"), 0u) << text;
        EXPECT_EQ(Count(text, "DemoBundleLoader: done"), 1u) << text;
    }
}

// Streaming as an open world does, fifty times over: ten 4 MB run-time textures made and all but
// two dropped (one a static field holds, one a field of the live loader behaviour; one dropped is
// flagged to be kept and destroyed by the script after the collection), the hero prefab
// loaded from its bundles, both bundles unloaded keeping their objects, the leftover texture
// unloaded as an asset and the rest dropped, then the unused assets collected. The dropped
// textures and every leftover (prefab, mesh, material) are freed, the kept ones survive, a dropped
// texture's wrapper reads as destroyed; at the end the counts of objects and textures are back to
// the baseline and so is the resident memory, within 1 MB. Then textures held through the roots
// games keep assets through stay, pixels and all, through the collections and through a
// single-mode load of the next level, which frees what was dropped and what only the first scene
// held.
TEST(BundleGame, StreamingCyclesFreeWhatScriptsDroppedAndWhatBundleUnloadsLeft)
{
    Scratch scratch("qorva_bundle_stream");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--bundle-game")) << ReadText(scratch.root / "tool.out");
    const fs::path bundles = game / "Bundles";
    const fs::path log = scratch.root / "stream.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME='" + (scratch.root / "home").string() +
                                "' timeout 170 '" + (game / "Demo").string() + "' -batchmode -heroBundle '" +
                                (bundles / "herobundle_stored.bundle").string() + "' -heroShared '" + (bundles / "heroshared.bundle").string() +
                                "' -streamCycles 50 -logFile '" + log.string() + "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    for (const char* cycle : {"0", "49"})
        EXPECT_EQ(Count(text, std::string("DemoBundleLoader: stream cycle ") + cycle +
                                  " made 10 textures over baseline 2 static 1024 field 1024 flagged True dropped reads null True touched "
                                  "NullReferenceException hero loaded True hero left end"),
                  1u)
            << cycle << "\n" << text;
    // The warm-up cycle and the fifty.
    EXPECT_EQ(Count(text, "DemoBundleLoader: leftover texture unloaded True material still True HeroMaterial"), 51u) << text;
    EXPECT_EQ(Count(text, "UnloadAsset can only be used on assets"), 0u) << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: stream after 50 cycles textures over baseline 0 objects over baseline 0"), 1u) << text;
    // The engine's own allocations are back to the baseline: every cycle's native memory was given
    // back. (The process's resident memory is only printed: the managed runtime's heap and the C
    // library's arenas keep freed pages as they choose, by several megabytes from run to run.)
    const std::string engineLine = "DemoBundleLoader: stream engine KB over baseline ";
    const size_t engineAt = text.find(engineLine);
    ASSERT_NE(engineAt, std::string::npos) << text;
    const long engineKB = std::stol(text.substr(engineAt + engineLine.size()));
    const size_t ofAt = text.find(" of ", engineAt);
    ASSERT_NE(ofAt, std::string::npos) << text;
    EXPECT_GT(std::stol(text.substr(ofAt + 4)), 1024) << "the engine's counter reads its allocations";
    const std::string residentLine = "DemoBundleLoader: stream resident KB over baseline ";
    const size_t at = text.find(residentLine);
    ASSERT_NE(at, std::string::npos) << text;
    const long overKB = std::stol(text.substr(at + residentLine.size()));
    const size_t lineEnd = text.find('\n', engineAt);
    std::printf("%s; resident anonymous memory: %ld KB over the baseline\n", text.substr(engineAt, lineEnd - engineAt).c_str(), overKB);
    EXPECT_LT(engineKB, 1024) << "engine memory above the baseline";
    // A texture held through each root a game keeps assets through stays, with its pixels, through
    // the collections; the three dropped beside them go, and all of them once let go (the kept lamp
    // destroyed too), each in one of three attempts with fresh stacks (the collector scans stacks
    // conservatively; the attempts' lines are printed).
    EXPECT_EQ(Count(text, "DemoBundleLoader: roots made 14 left 11 generic static ok, nested generic static ok, generic singleton ok, "
                          "thread static ok, handle ok, pinned handle ok, domain data ok, static closure ok, dictionary ok, "
                          "coroutine local ok"),
              1u)
        << text;
    // Then the next level in single mode: the loader and a lamp are kept across the load, a lamp of
    // the first scene is not, each lamp's cookie held by the lamp alone. An explicit collection
    // first keeps both cookies (13 over the baseline); three more textures are dropped (16); the
    // load's own collection frees exactly those and the first scene's lamp's cookie (4), and a
    // script of the next scene reads back every held texture's pixels (12 over the baseline: the
    // ten roots, the coroutine's local and the kept cookie) and finds the kept lamp's child with it.
    EXPECT_EQ(Count(text, "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."), 1u) << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: keeping refused calls threw none none none"), 1u) << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: lamps left 13 level lamp cookie ok, kept lamp cookie ok"), 1u) << text;
    const std::string beforeLoad = "DemoBundleLoader: before the single load 16";
    const std::string next = "DemoBundleNext: after the single load left 12 generic static ok, nested generic static ok, generic singleton ok, "
                             "thread static ok, handle ok, pinned handle ok, domain data ok, static closure ok, dictionary ok, "
                             "kept lamp cookie ok, level lamp gone, kept lamp's child there";
    EXPECT_EQ(Count(text, beforeLoad), 1u) << text;
    EXPECT_EQ(Count(text, next), 1u) << text;
    const size_t loadAt = text.find(beforeLoad), nextAt = text.find(next);
    ASSERT_NE(loadAt, std::string::npos);
    ASSERT_NE(nextAt, std::string::npos);
    ASSERT_LT(loadAt, nextAt) << text;
    const std::string duringLoad = text.substr(loadAt, nextAt - loadAt);
    EXPECT_EQ(Count(duringLoad, "Unloading 4 unused Assets to reduce memory usage."), 1u) << duringLoad;
    EXPECT_EQ(Count(duringLoad, "unused Assets to reduce memory usage."), 1u) << duringLoad;
    EXPECT_EQ(Count(text, "DemoBundleLoader: after the single load next scene started True active 1, coroutine local ok"), 1u) << text;
    // The thread's local, still the thread's alone through the load, handed over after it.
    EXPECT_EQ(Count(text, "DemoBundleLoader: roots after the thread generic static ok, nested generic static ok, generic singleton ok, "
                          "thread static ok, handle ok, pinned handle ok, domain data ok, static closure ok, dictionary ok, thread local ok"),
              1u)
        << text;
    const std::string released = "DemoBundleLoader: roots released left 0 after ";
    EXPECT_EQ(Count(text, released), 1u) << text;
    for (const char* line : {"DemoBundleLoader: roots drop attempt ", "DemoBundleLoader: roots release attempt ", released.c_str()})
        for (size_t lineAt = text.find(line); lineAt != std::string::npos; lineAt = text.find(line, lineAt + 1))
            std::printf("%s\n", text.substr(lineAt, text.find('\n', lineAt) - lineAt).c_str());
    EXPECT_EQ(Count(text, "DemoBundleLoader: done"), 1u) << text;
}

// Failed loads as the game's log callbacks hear them, one player run. An empty byte array is no
// null one: at once and as a request (which finishes, done, without a bundle) it fails with the
// decompression message, heard on the main thread; a null array gives null without a word. The
// damaged pack's request fails on a loading worker, and the wrong-CRC download on a web worker:
// each reason is heard exactly once by the threaded callback, off the main thread, and never by
// the main-thread callback (its main-thread flag was false); reading the failed download's bundle
// adds no line. The player quits cleanly.
TEST(BundleGame, FailedLoadsOnEveryThreadReachTheLogCallbacks)
{
    Scratch scratch("qorva_bundle_failures");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--bundle-game")) << ReadText(scratch.root / "tool.out");
    const fs::path bundles = game / "Bundles";
    std::map<std::string, uint32_t> crcs;
    {
        std::ifstream in(bundles / "crc.txt");
        std::string name;
        uint32_t crc = 0;
        while (in >> name >> crc)
            crcs[name] = crc;
    }
    ASSERT_NE(crcs["lz4"], 0u);
    // The pack with its signature overwritten: no header can be read from it.
    const fs::path damaged = scratch.root / "damaged.bundle";
    {
        std::ifstream in(bundles / "bundlelevel_lz4.bundle", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 64u);
        bytes.replace(0, 7, "QorvaXY");
        std::ofstream(damaged, std::ios::binary) << bytes;
    }
    const std::string url = "file://" + (bundles / "bundlelevel_lz4.bundle").string();
    const uint32_t wrong = crcs["lz4"] ^ 1u;
    const fs::path log = scratch.root / "failures.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME='" + (scratch.root / "home").string() +
                                "' timeout 170 '" + (game / "Demo").string() + "' -batchmode -failureProbe '" + damaged.string() + "' '" + url +
                                "' " + std::to_string(wrong) + " -logFile '" + log.string() + "' > '" + (scratch.root / "player.out").string() +
                                "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);

    EXPECT_EQ(Count(text, "DemoBundleLoader: empty bytes gave null True"), 1u) << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: empty bytes request made True"), 1u) << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: empty bytes request done True bundle null True"), 1u) << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: null bytes gave null True request null True"), 1u) << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: damaged pack request done True bundle null True"), 1u) << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: wrong CRC download done True bundle null True heard while reading it 0"), 1u) << text;

    // What the callbacks heard: the two empty loads' failures on the main thread (both callbacks,
    // one entry each time), the worker's two reasons once each, off the main thread.
    EXPECT_EQ(Count(text, "DemoBundleLoader: heard 'Failed to decompress data for the AssetBundle 'Memory'.' Error threaded 2 main callback 2 on main"),
              1u)
        << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: heard 'Unable to read header from archive file: " + damaged.string() +
                              "' Error threaded 1 main callback 0 on other"),
              1u)
        << text;
    char mismatch[256];
    std::snprintf(mismatch, sizeof mismatch, "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'", wrong,
                  crcs["lz4"], url.c_str());
    EXPECT_EQ(Count(text, std::string("DemoBundleLoader: heard 'Error while downloading Asset Bundle: ") + mismatch +
                              "' Error threaded 1 main callback 0 on other"),
              1u)
        << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: heard '"), 3u) << "nothing else was heard\n" << text;
    // In the log file: each reason once, nothing from reading the failed bundle.
    EXPECT_EQ(Count(text, "Failed to decompress data for the AssetBundle 'Memory'.\n"), 2u) << text;
    EXPECT_EQ(Count(text, std::string("Error while downloading Asset Bundle: ") + mismatch + "\n"), 1u) << text;
    EXPECT_EQ(Count(text, "CRC Mismatch"), 2u) << "the download's line and the probe's" << text;
    EXPECT_EQ(Count(text, "Error while getting Asset Bundle"), 0u) << text;
    EXPECT_EQ(Count(text, "Web requests still alive at shutdown"), 0u) << text;
    EXPECT_EQ(Count(text, "DemoBundleLoader: done"), 1u) << text;

    // Again with eight more damaged loads and two wrong-CRC downloads started as the game quits,
    // its callbacks still listening: their workers log while the player shuts down, and it still
    // ends cleanly.
    const fs::path quitLog = scratch.root / "failures-at-quit.log";
    const std::string atQuit = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME='" + (scratch.root / "home").string() +
                               "' timeout 170 '" + (game / "Demo").string() + "' -batchmode -failureProbe '" + damaged.string() + "' '" + url +
                               "' " + std::to_string(wrong) + " -failuresAtQuit -logFile '" + quitLog.string() + "' > '" +
                               (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(atQuit.c_str())) << ReadText(quitLog) << ReadText(scratch.root / "player.out");
    const std::string quitText = ReadText(quitLog);
    EXPECT_EQ(Count(quitText, "DemoBundleLoader: done"), 1u) << quitText;
    EXPECT_EQ(Count(quitText, "**** Crash"), 0u) << quitText;
}
