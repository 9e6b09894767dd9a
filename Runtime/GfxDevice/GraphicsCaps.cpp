#include "GfxDevice/GraphicsCaps.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cstring>

namespace
{
GraphicsCapabilities gGraphicsCaps;

enum { kMaxCapsCallbacks = 64 };
GraphicsCapsChangedCallback gCapsCallbacks[kMaxCapsCallbacks];
int gCapsCallbackCount = 0;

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
    for (int i = 0; i < gCapsCallbackCount; ++i)
        gCapsCallbacks[i]();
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

bool RegisterGraphicsCapsChangedCallback(GraphicsCapsChangedCallback callback)
{
    if (gCapsCallbackCount >= kMaxCapsCallbacks)
        return false;
    gCapsCallbacks[gCapsCallbackCount++] = callback;
    return true;
}

void UnregisterGraphicsCapsChangedCallback(GraphicsCapsChangedCallback callback)
{
    for (int i = 0; i < gCapsCallbackCount; ++i)
    {
        if (gCapsCallbacks[i] == callback)
        {
            for (int j = i + 1; j < gCapsCallbackCount; ++j)
                gCapsCallbacks[j - 1] = gCapsCallbacks[j];
            --gCapsCallbackCount;
            return;
        }
    }
}
