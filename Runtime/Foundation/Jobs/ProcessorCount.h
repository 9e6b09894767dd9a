#pragma once

namespace systeminfo
{
    // Logical processors this process may run on; at least 1.
    int GetProcessorCount();
}
