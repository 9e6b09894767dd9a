// Connects the shader layer to the player shell, which comes before this layer: the GPU check of
// the graphics start-up stage, and the global pass context from graphics start-up to teardown.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/PlayerGraphics.h"

namespace
{
QorvaStr UnsupportedGPUMessage() { return GetGraphicsCapabilities().GetUnsupportedGPUMessage(); }

struct Connection
{
    Connection()
    {
        SetPlayerUnsupportedGPUMessageFunction(UnsupportedGPUMessage);
        GlobalCallbacks::Get().gfxInitializedCallbacks.Register(CreateGlobalPassContext);
        GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Register(DestroyGlobalPassContext);
    }
};
Connection gConnection;
}  // namespace
