#pragma once
// The fuzz targets' start-up of the foundation, run once per process by the first input: the main
// thread, the memory manager and, where a target asks, the job system and the static-init entries.
// Targets over the object model start it with StartObjectFuzzing (Serialization/Fuzz).
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"

// What a target needs of the foundation.
struct FuzzStartUp
{
    bool mainThread = true;          // this thread is the main thread
    int jobWorkers = 0;              // a job system with that many workers (0: none)
    bool staticInitEntries = false;  // the static-init table run
};

// Starts what the target needs; a second call does nothing.
inline void StartFuzzing(const FuzzStartUp& startUp = {})
{
    static const bool started = [&startUp] {
        if (startUp.mainThread)
            Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        if (startUp.jobWorkers > 0)
            CreateJobSystem("Qorva Job System", "Worker Thread", startUp.jobWorkers);
        if (startUp.staticInitEntries)
            RunStaticInitEntries();
        return true;
    }();
    (void)started;
}
