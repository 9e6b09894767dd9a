// STAND-IN until the engine-wide callback lists land (see GlobalCallbacks.h).
#include "WindowsPlayer/StandIns/GlobalCallbacks.h"

GlobalCallbacks& GlobalCallbacks::Get()
{
    static GlobalCallbacks callbacks;
    return callbacks;
}
