// Preference writes cost what the change holds, not what the store holds: 100 `PlayerPrefs::SetInt`
// calls with a 1 MB string stored against the same calls on an empty store (ratio "megabyte_over_empty",
// ideally near 1). The longest main-thread frame of a game that changes a preference every frame
// (the set plus the registry's per-frame tick, while the store is folded in the background) with
// 1 MB stored against an empty store (ratio "longest_frame_megabyte_over_empty", aim at most 1.2).
// And `PlayerPrefs::Save` of that store against its anchor: writing and syncing a file of the same
// text directly (write, fsync, rename), ratio "save_over_plain_write".
// A set loop with the disk full (every append to the journal fails with ENOSPC, injected) against the
// same loop with it free: changes a second, ratio "disk_full_over_free" (aim at least 0.5); the
// resident memory after 100,000 changes on the full disk less that after 1,000 (counter
// "rss_growth_kib", aim under 1,024); and a change's cost with the disk free, printed.
#include "WindowsPlayer/PlayerPrefs.h"

#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/PlayerSettings.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Platform/Windows/Registry.h"

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
const int kCallsPerIteration = 100;

std::string gFolder;

// A registry folder of its own and player settings naming a product, made once.
void Prepare()
{
    if (!gFolder.empty())
        return;
    char pattern[] = "/tmp/qorva-bench-prefs-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    gFolder = pattern;
    setenv("XDG_CONFIG_HOME", gFolder.c_str(), 1);
    if (GetPlayerSettingsPtr() == nullptr)
        SetManagerInContext(kPlayerSettings, QORVA_NEW(PlayerSettings, kMemManager)(kMemManager, kCreateObjectDefault));
    GetPlayerSettingsPtr()->companyName = "Bench";
    GetPlayerSettingsPtr()->productName = "Prefs";
}

QorvaStr MegabyteText()
{
    QorvaStr text(1 << 20, 'x');
    for (size_t i = 0; i < text.size(); i++)
        text[i] = static_cast<char>('a' + (i * 7919) % 26);
    return text;
}

// The store holds nothing, or one 1 MB string, and is on disk.
void StoreWith(bool megabyte)
{
    Prepare();
    PlayerPrefs::DeleteAll();
    if (megabyte)
        PlayerPrefs::SetString("save slot", MegabyteText());
    PlayerPrefs::Save();
}

void SetIntCalls(benchmark::State& state, bool megabyte, const char* name)
{
    StoreWith(megabyte);
    int value = 0;
    BenchmarkWallClock clock;
    for (auto _ : state)
        for (int i = 0; i < kCallsPerIteration; i++)
            benchmark::DoNotOptimize(PlayerPrefs::SetInt(QorvaStr("setting ") + std::to_string(i).c_str(), value++));
    const double calls = static_cast<double>(state.iterations()) * kCallsPerIteration;
    RecordBenchmarkRate(name, clock.Rate(calls));
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    PlayerPrefs::Save();
}

void BM_SetIntOnAnEmptyStore(benchmark::State& state) { SetIntCalls(state, false, "empty"); }
BENCHMARK(BM_SetIntOnAnEmptyStore);

void BM_SetIntWithAMegabyteStored(benchmark::State& state)
{
    SetIntCalls(state, true, "megabyte");
    // The empty store's rate over this one's: how many times longer a call takes with 1 MB stored.
    ReportBenchmarkRatio(state, "megabyte_over_empty", "empty", "megabyte");
}
BENCHMARK(BM_SetIntWithAMegabyteStored);

// Frames of a game that sets a preference every frame: the set and the registry's tick are the
// frame's registry work, timed one by one; the rest of the frame is a millisecond's sleep. The fold
// interval is short so that the store is folded many times during a round. Each iteration is a round
// of frames; the result is the smallest of the rounds' longest frames, so that one preemption of
// the process by the machine's other work does not stand for the store's cost.
void LongestFrame(benchmark::State& state, bool megabyte, const char* name)
{
    StoreWith(megabyte);
    PlatformRegistrySetFlushInterval(0.05);
    const int frames = static_cast<int>(SmokeSize(1000, 20));
    double result = 0;
    int value = 0;
    for (auto _ : state)
    {
        double longest = 0;
        for (int frame = 0; frame < frames; frame++)
        {
            const auto start = std::chrono::steady_clock::now();
            PlayerPrefs::SetInt("frame", value++);
            PlatformRegistryFlushIfDue();
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        result = result == 0 ? longest : std::min(result, longest);
    }
    PlatformRegistryWaitForBackgroundFlush(30.0);
    PlatformRegistrySetFlushInterval(kRegistryFlushIntervalSeconds);
    state.counters["longest_frame_us"] = result * 1e6;
    RecordBenchmarkRate(name, result > 0 ? 1.0 / result : 0.0);
}

void BM_LongestFrameOnAnEmptyStore(benchmark::State& state) { LongestFrame(state, false, "frames empty"); }
BENCHMARK(BM_LongestFrameOnAnEmptyStore)->Iterations(SmokeSize(3, 3));

void BM_LongestFrameWithAMegabyteStored(benchmark::State& state)
{
    LongestFrame(state, true, "frames megabyte");
    // The empty store's rate (one over its longest frame) over this one's: the longest frames' ratio.
    ReportBenchmarkRatio(state, "longest_frame_megabyte_over_empty", "frames empty", "frames megabyte");
    const auto& rates = BenchmarkRates();
    if (rates.count("frames empty") != 0 && rates.at("frames megabyte") > 0)
        std::printf("longest frame, 1 MB stored over empty: %.3f\n", rates.at("frames empty") / rates.at("frames megabyte"));
}
BENCHMARK(BM_LongestFrameWithAMegabyteStored)->Iterations(SmokeSize(3, 3));

// The anchor: the hive's text written to a temporary file, synced and renamed, as a flush does.
void BM_PlainWriteOfTheStoreText(benchmark::State& state)
{
    StoreWith(true);
    QorvaStr text;
    PlatformRegistryExportText(HKEY_CURRENT_USER, "", text);
    const std::string path = gFolder + "/plain.txt";
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        const std::string temporary = path + ".tmp";
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || fsync(fd) != 0)
            state.SkipWithError("the plain write failed");
        close(fd);
        rename(temporary.c_str(), path.c_str());
    }
    RecordBenchmarkRate("plain write", clock.Rate(static_cast<double>(state.iterations())));
}
BENCHMARK(BM_PlainWriteOfTheStoreText)->Iterations(SmokeSize(20, 10));

void BM_SaveOfAMegabyteStore(benchmark::State& state)
{
    StoreWith(true);
    int value = 0;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        PlayerPrefs::SetInt("changed", value++);
        PlayerPrefs::Save();
    }
    RecordBenchmarkRate("save", clock.Rate(static_cast<double>(state.iterations())));
    ReportBenchmarkRatio(state, "save_over_plain_write", "plain write", "save");
}
BENCHMARK(BM_SaveOfAMegabyteStore)->Iterations(SmokeSize(20, 10));

// A set loop over 10 keys with the registry's per-frame tick after each set, as a game that sets
// preferences every frame runs it.
void SetLoop(int changes, int& value)
{
    for (int i = 0; i < changes; i++)
    {
        PlayerPrefs::SetInt(i % 2 == 0 ? "score" : QorvaStr("slot ") + std::to_string(i % 9).c_str(), value++);
        PlatformRegistryFlushIfDue();
    }
}

// Resident memory in KiB ("VmRSS" of /proc/self/status).
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

void SetLoopOnTheDisk(benchmark::State& state, bool full, const char* name)
{
    StoreWith(false);
    PlatformRegistrySetFlushInterval(0.05);
    const int changes = 10000;
    int value = 0;
    SetLoop(changes, value); // the journal open, the keys made
    PlatformRegistrySetAppendFaultForTests(full ? ENOSPC : 0);
    BenchmarkWallClock clock;
    for (auto _ : state)
        SetLoop(changes, value);
    const double calls = static_cast<double>(state.iterations()) * changes;
    RecordBenchmarkRate(name, clock.Rate(calls));
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    state.counters["us_per_change"] = calls > 0 ? 1e6 / clock.Rate(calls) : 0;
    PlatformRegistrySetAppendFaultForTests(0);
    PlayerPrefs::Save();
    PlatformRegistryWaitForBackgroundFlush(30.0);
    PlatformRegistrySetFlushInterval(kRegistryFlushIntervalSeconds);
}

void BM_SetLoopWithTheDiskFree(benchmark::State& state)
{
    SetLoopOnTheDisk(state, false, "disk free");
    const auto& rates = BenchmarkRates();
    if (rates.at("disk free") > 0)
        std::printf("a change with the disk free: %.2f us (the journal opened per change cost 20-29 us)\n", 1e6 / rates.at("disk free"));
}
BENCHMARK(BM_SetLoopWithTheDiskFree)->Iterations(SmokeSize(20, 20));

void BM_SetLoopWithTheDiskFull(benchmark::State& state)
{
    SetLoopOnTheDisk(state, true, "disk full");
    ReportBenchmarkRatio(state, "disk_full_over_free", "disk full", "disk free");
}
BENCHMARK(BM_SetLoopWithTheDiskFull)->Iterations(SmokeSize(20, 20));

// What waits in memory on a full disk: the resident memory after 100,000 changes less after 1,000.
void BM_MemoryOfChangesOnAFullDisk(benchmark::State& state)
{
    StoreWith(false);
    int value = 0;
    SetLoop(1000, value);
    long growth = 0;
    for (auto _ : state)
    {
        PlatformRegistrySetAppendFaultForTests(ENOSPC);
        SetLoop(1000, value);
        const long after1000 = ResidentKiB();
        SetLoop(99000, value);
        growth = ResidentKiB() - after1000;
        PlatformRegistrySetAppendFaultForTests(0);
        PlayerPrefs::Save();
    }
    state.counters["rss_growth_kib"] = static_cast<double>(growth);
    if (growth > 1024)
        state.SkipWithError("resident memory grew by more than 1 MB");
}
BENCHMARK(BM_MemoryOfChangesOnAFullDisk)->Iterations(1);

// The folder goes when the program ends.
struct RemoveFolder
{
    ~RemoveFolder()
    {
        if (!gFolder.empty())
            std::system(("rm -rf '" + gFolder + "'").c_str());
    }
} gRemoveFolder;
} // namespace

BENCHMARK_MAIN();
