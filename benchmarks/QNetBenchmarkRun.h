#pragma once
// What the transport's benchmarks measure of one run: its wall and CPU time (the whole process's,
// so a helper thread's work counts) and the messages delivered.
#include <chrono>
#include <cstdint>
#include <ctime>

inline double QNetBenchCpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

inline double QNetBenchWallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct QNetBenchRun
{
    double wall = 0, cpu = 0;
    int64_t delivered = 0;
    int64_t packets = 0;
};
