#include "DemoD3D11.h"

namespace demod3d11
{
namespace
{
bool gSolidClear = false;
}

void SetSolidClearGame(bool solid)
{
    gSolidClear = solid;
}

bool IsSolidClearGame()
{
    return gSolidClear;
}
}  // namespace demod3d11
