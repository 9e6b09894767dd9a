// The user hive's journal in its current format (salted checksums, records framed by a mark with
// their content escaped) against the same changes in the first format (a magic, the length and a
// plain checksum, nothing escaped), the anchor, in the same run: reading a journal of 40,000 changes
// whole, as a start does (ratio "scan_current_over_first", time over time, aim at most 1.5), and
// writing their records, as the appends and compactions do (ratio "write_current_over_first", aim
// at most 1.5). The changes are a game's: a counter set every frame and, every tenth frame, a save
// slot string of 64 bytes whose text holds the escape byte now and then.
#include "Platform/Windows/RegistryJournal.h"

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace registry;

namespace
{
const int kChanges = 40000;

std::vector<RecordedChange> GameChanges()
{
    KeyPath key;
    for (const char16_t* component : {u"Software", u"Qorva Samples", u"Qorva Demo"})
        key.push_back(WideFromPointer(component));
    std::vector<RecordedChange> changes;
    const int count = static_cast<int>(SmokeSize(kChanges, 100));
    for (int i = 0; i < count; i++)
    {
        RecordedChange c;
        c.kind = RecordedChange::kSetValue;
        c.path = key;
        if (i % 10 == 9)
        {
            c.name = WideFromPointer(u"save slot_h1538429430");
            c.type = REG_BINARY;
            std::string text = "level " + std::to_string(i) + ", \xC1 lives, a name from the network, ";
            text.resize(63, '.');
            c.data.assign(text.begin(), text.end());
            c.data.push_back(0);
        }
        else
        {
            c.name = WideFromPointer(u"counter_h3738583569");
            c.type = REG_DWORD;
            c.data = {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), static_cast<BYTE>(i >> 16), 0};
        }
        changes.push_back(c);
    }
    return changes;
}

JournalFormat FormatOf(int version)
{
    JournalFormat format = NewJournalFormat();
    format.version = version;
    return format;
}

Bytes JournalOf(const std::vector<RecordedChange>& changes, const JournalFormat& format)
{
    Bytes journal;
    AppendJournalHeader(journal, format);
    for (const RecordedChange& c : changes)
        AppendChangeRecord(journal, format, c);
    return journal;
}

void Scan(benchmark::State& state, int version, const char* name)
{
    const std::vector<RecordedChange> changes = GameChanges();
    const JournalFormat format = FormatOf(version);
    const Bytes journal = JournalOf(changes, format);
    BenchmarkWallClock clock;
    size_t read = 0;
    for (auto _ : state)
    {
        const JournalScan scan = ScanJournal(journal, static_cast<size_t>(format.HeaderSize()), 0, format,
                                             [&](const RecordedChange& c) { read += c.data.size(); });
        benchmark::DoNotOptimize(scan.end);
        if (scan.end != journal.size() || scan.skipped != 0)
            state.SkipWithError("the journal did not read whole");
    }
    const double records = static_cast<double>(state.iterations()) * static_cast<double>(changes.size());
    RecordBenchmarkRate(name, clock.Rate(records));
    state.SetItemsProcessed(static_cast<int64_t>(records));
    state.counters["journal_kib"] = static_cast<double>(journal.size()) / 1024.0;
    benchmark::DoNotOptimize(read);
}

void Write(benchmark::State& state, int version, const char* name)
{
    const std::vector<RecordedChange> changes = GameChanges();
    const JournalFormat format = FormatOf(version);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        Bytes journal = JournalOf(changes, format);
        benchmark::DoNotOptimize(journal.data());
    }
    const double records = static_cast<double>(state.iterations()) * static_cast<double>(changes.size());
    RecordBenchmarkRate(name, clock.Rate(records));
    state.SetItemsProcessed(static_cast<int64_t>(records));
}

void BM_ScanTheFirstFormat(benchmark::State& state) { Scan(state, 1, "scan first"); }
BENCHMARK(BM_ScanTheFirstFormat)->Unit(benchmark::kMillisecond);

void BM_ScanTheCurrentFormat(benchmark::State& state)
{
    Scan(state, 2, "scan current");
    ReportBenchmarkRatio(state, "scan_current_over_first", "scan first", "scan current");
}
BENCHMARK(BM_ScanTheCurrentFormat)->Unit(benchmark::kMillisecond);

void BM_WriteTheFirstFormat(benchmark::State& state) { Write(state, 1, "write first"); }
BENCHMARK(BM_WriteTheFirstFormat)->Unit(benchmark::kMillisecond);

void BM_WriteTheCurrentFormat(benchmark::State& state)
{
    Write(state, 2, "write current");
    ReportBenchmarkRatio(state, "write_current_over_first", "write first", "write current");
}
BENCHMARK(BM_WriteTheCurrentFormat)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
