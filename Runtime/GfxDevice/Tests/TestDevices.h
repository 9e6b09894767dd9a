/*
 * Gives device tests a graphics device that records what it is asked to do, and two scope objects
 * that undo their global changes on destruction. The device stores arguments in public fields,
 * which a test reads after driving the base class. Log messages go to one list shared by all
 * collectors, and destroying a collector removes the listener, so their lifetimes must not
 * overlap.
 */
#pragma once

// Small devices and helpers shared by the device tests.

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/GraphicsCaps.h"

#include <string>
#include <vector>

// A device with the base class's behaviour whose required operations keep just enough state to
// observe what the base class asks of them.
class BaseTestDevice : public GfxDeviceNullDefaults
{
public:
    struct TestBuffer : public GfxBuffer
    {
        explicit TestBuffer(GfxBufferKind kind_) : GfxBuffer(kind_) {}
        bool IsDataLost() const override { return false; }
        void ReleaseData() override { ++releaseCount; }
        int releaseCount = 0;
    };

    // Records carry 16 bytes of the device's own after the common fields.
    int RenderSurfaceStructMemorySize(bool) override { return sizeof(RenderSurfaceBase) + 16; }
    // Setting platformSucceeds to false makes both colour and depth creation report failure.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase*, RenderTextureFormat) override { return platformSucceeds; }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, DepthBufferFormat) override { return platformSucceeds; }
    // Only the pointer is kept, so use the entries to compare addresses, not to read the surface.
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* rs) override { destroyedSurfaces.push_back(rs); }
    void SetOddNegativeScale(bool odd) override { oddNegativeScale = odd; }
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    RectInt GetViewport() override { return viewport; }
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override { lastSetup = setup; }
    RenderSurfaceHandle GetActiveRenderColorSurface(int) override { return RenderSurfaceHandle(activeColor); }
    GfxBuffer* CreateVertexBuffer() override { return new TestBuffer(kGfxBufferVertex); }
    void DeleteBuffer(GfxBuffer* buffer) override { delete buffer; }
    void UpdateBuffer(GfxBuffer* buffer, int, int, uint64_t size, const void* data, uint32_t) override
    {
        buffer->size = size;
        const uint32_t* words = static_cast<const uint32_t*>(data);
        // Keeps whole 32-bit words of the latest upload only: 10 bytes would store 2 words and
        // drop the last 2 bytes.
        lastUpload.assign(words, words + size / 4);
        ++uploadCount;
    }

    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    bool platformSucceeds = true;
    bool oddNegativeScale = false;
    RectInt viewport;
    GfxRenderTargetSetup lastSetup = {};
    RenderSurfaceBase* activeColor = nullptr;
    std::vector<RenderSurfaceBase*> destroyedSurfaces;
    std::vector<uint32_t> lastUpload;
    int uploadCount = 0;
};

// Collects the messages logged while it lives.
class LogCollector
{
public:
    LogCollector()
    {
        Messages().clear();
        SetLogMessageListener(Listen);
    }
    ~LogCollector() { SetLogMessageListener(nullptr); }
    const std::vector<std::string>& Get() const { return Messages(); }

private:
    // The listener is a static function without an object to write to, so the list has static
    // storage.
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static void Listen(const QorvaStr& message, const QorvaStr&, int, bool) { Messages().push_back(message.c_str()); }
};

// Restores the graphics capabilities a test changes.
class CapsScope
{
public:
    CapsScope() : m_Saved(GetGraphicsCapabilities())
    {
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        // The saved copy still holds these strings. Nulling the live pointers means the clearing
        // in the destructor acts only on strings set during the scope.
        caps.rendererString = caps.vendorString = caps.fixedVersionString = nullptr;
        caps.driverVersionString = caps.driverLibraryString = nullptr;
    }
    ~CapsScope()
    {
        // Must come before the assignment, which overwrites the pointers the test has set.
        GetGraphicsCapabilities().ClearDeviceStrings();
        GetGraphicsCapabilities() = m_Saved;
    }

private:
    GraphicsCapabilities m_Saved;
};
