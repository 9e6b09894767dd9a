#include "GfxDevice/GraphicsCaps.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Memory/MemoryManager.h"

#include <cstring>

namespace
{
GraphicsCapabilities gGraphicsCaps;

void FreeString(const char*& text)
{
    if (text)
        QORVA_FREE(kMemGfxDevice, const_cast<char*>(text));
    text = nullptr;
}
}  // namespace

GraphicsCapabilities::GraphicsCapabilities()
{
    // Everything starts off: a back end sets what it has.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    activeTier = 0;
    npotTextureSupport = 0;
}

void GraphicsCapabilities::ReleaseStrings()
{
    FreeString(rendererString);
    FreeString(vendorString);
    FreeString(fixedVersionString);
    FreeString(driverVersionString);
    FreeString(driverLibraryString);
}

void GraphicsCapabilities::UpdateDerivedCaps()
{
    GlobalCallbacks::Get().gfxCapsChangedCallbacks.Invoke();
}

void GraphicsCapabilities::SetString(const char*& field, const char* text)
{
    FreeString(field);
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(QORVA_MALLOC(kMemGfxDevice, length + 1));
    std::memcpy(copy, text, length + 1);
    field = copy;
}

GraphicsCapabilities& GetGraphicsCapabilities()
{
    return gGraphicsCaps;
}
