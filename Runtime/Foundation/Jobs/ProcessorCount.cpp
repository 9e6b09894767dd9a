/*
 * Counts the CPUs in the process's affinity mask, or the online processors when that yields
 * nothing, and answers 1 when both fail.
 */
#include "Foundation/Jobs/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

namespace systeminfo
{
    int GetProcessorCount()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        int count = 0;
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            count = CPU_COUNT(&set);
        if (count <= 0)
            count = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
        return count > 0 ? count : 1;
    }
}
