#include "WindowsPlayer/StandIns/ProcessIntegrity.h"

#include <atomic>

namespace
{
std::atomic<bool> gLowIntegrity{false};
}

bool IsLowIntegrityProcess()
{
    return gLowIntegrity.load();
}

void SetLowIntegrityProcessForTests(bool low)
{
    gLowIntegrity.store(low);
}
