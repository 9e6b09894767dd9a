#pragma once
// The benchmarks of one program run in the order they are registered. A benchmark records its rate
// under a name; one registered after it (its anchor, or the subject measured against an anchor run
// first) reports the quotient of the two as a counter, so that the ratio stands in the output of
// the same run. A ratio whose other side was filtered out is left out.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Wall time from construction; started just before the timed loop.
class BenchmarkWallClock
{
public:
    BenchmarkWallClock() : m_Start(std::chrono::steady_clock::now()) {}
    // Items per second since construction.
    double Rate(double items) const
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
        return seconds > 0.0 ? items / seconds : 0.0;
    }

private:
    std::chrono::steady_clock::time_point m_Start;
};

inline std::map<std::string, double>& BenchmarkRates()
{
    static std::map<std::string, double> rates;
    return rates;
}

inline void RecordBenchmarkRate(const std::string& name, double itemsPerSecond)
{
    BenchmarkRates()[name] = itemsPerSecond;
}

// Sets counter = numerator's rate / denominator's rate, where either name may be the rate given
// here (recorded under `self` first).
inline void ReportBenchmarkRatio(benchmark::State& state, const char* counter, const std::string& numerator,
                                 const std::string& denominator)
{
    const auto& rates = BenchmarkRates();
    const auto n = rates.find(numerator), d = rates.find(denominator);
    if (n != rates.end() && d != rates.end() && d->second > 0.0)
        state.counters[counter] = n->second / d->second;
}

// A console reporter that keeps each run's adjusted real time under its name up to the first '/'
// (of repetitions, their mean), and after the table hands the times to `finish`, which prints the
// program's ratios from them (a name that did not run reads 0).
class BenchmarkTimesReporter : public benchmark::ConsoleReporter
{
public:
    using Times = std::map<std::string, double>;
    explicit BenchmarkTimesReporter(std::function<void(Times&)> finish) : m_Finish(std::move(finish)) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (!run.aggregate_name.empty() && run.aggregate_name != "mean")
                continue;
            const std::string name = run.benchmark_name();
            m_Times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        m_Finish(m_Times);
    }

private:
    std::function<void(Times&)> m_Finish;
    Times m_Times;
};

// A benchmark program's main around the times reporter: the main thread and the engine's memory,
// the benchmark flags (an unknown one ends the program with 1), `start` (false ends the program
// with 1), the registered benchmarks with their times handed to `ratios`, then `finish`.
inline int RunTimedBenchmarks(int argc, char** argv, const std::function<bool()>& start,
                              std::function<void(BenchmarkTimesReporter::Times&)> ratios, const std::function<void()>& finish = {})
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!start())
        return 1;
    BenchmarkTimesReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (finish)
        finish();
    return 0;
}
