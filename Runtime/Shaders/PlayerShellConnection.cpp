// Connects the shader layer's GPU check to the player shell, which comes before this layer and runs
// it in its graphics start-up stage.
#include "Shaders/GraphicsCaps.h"
#include "WindowsPlayer/PlayerGraphics.h"

namespace
{
QorvaStr UnsupportedGPUMessage() { return GetGraphicsCapabilities().GetUnsupportedGPUMessage(); }

struct Connection
{
    Connection() { SetPlayerUnsupportedGPUMessageFunction(UnsupportedGPUMessage); }
};
Connection gConnection;
}  // namespace
