#pragma once

// A GfxDevice for tests that records every operation with its arguments, generated from the
// operation list. Results are the null defaults except: buffers are real objects, buffer writes
// get real memory, render surfaces are real records, matrix queries answer the last matrix set,
// shared mesh and texture data handed back drop their reference, and the dynamic vertex buffer
// hands out real memory and records its calls. Plain structures are
// written by their bytes and bulk data by its size and checksum, so that a call made directly and
// the same call replayed from a command stream read the same.
// A test may set the result of the surface-creation queries to simulate failures.

#include "GfxDevice/GfxDevice.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct RecordedGfxCall
{
    GfxDeviceOperation op;
    std::string text;  // "Name(arg, arg, ...)"
};

class RecordingGfxDevice : public GfxThreadableDevice
{
public:
    RecordingGfxDevice();
    ~RecordingGfxDevice() override;

#define GFX_OP(kind, result, name, params, args) result name params override;
#define GFX_THREADABLE_OP(kind, result, name, params, args) result name params override;
#include "GfxDevice/GfxDeviceOperations.def"

    // Operations may be called from the worker thread and the client thread (the few queries
    // the client asks the real device directly), so the log is guarded.
    std::vector<RecordedGfxCall> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Calls;
    }
    // A line of the log that is not an operation (the dynamic vertex buffer's calls).
    void RecordText(const std::string& text);
    std::vector<std::string> CallTexts() const;
    // The texts of the calls of one operation.
    std::vector<std::string> CallsOf(GfxDeviceOperation op) const;
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.clear();
    }

    // Stable short names for pointers ("@1", "@2", ... in order of first appearance; "null").
    std::string PointerName(const void* pointer);

    bool m_SurfaceCreationSucceeds = true;

    // Results and effects of the operations (see the source).
    template <class Tuple>
    void RecordCall(GfxDeviceOperation op, const Tuple& args);
    template <int Op, class Tuple>
    void RecordOperation(GfxDeviceOperation op, const Tuple& args);
    template <class Result>
    Result DefaultReply(GfxDeviceOperation op);

    std::map<GfxBuffer*, std::vector<uint8_t>> m_BufferMemory;  // memory handed out by BeginBufferWrite
    Matrix4x4f m_Matrix;  // the last matrix set; every matrix query answers it

private:
    mutable std::mutex m_Mutex;
    std::recursive_mutex m_NamesMutex;
    std::vector<RecordedGfxCall> m_Calls;
    std::map<const void*, int> m_PointerNames;
    bool m_Recording = true;
};

// The recording device with a back buffer: its colour and depth surfaces, marked as the back buffer's.
class ScreenRecordingDevice : public RecordingGfxDevice
{
public:
    ScreenRecordingDevice()
    {
        m_Color.backBuffer = true;
        m_Depth.backBuffer = true;
    }
    RenderSurfaceHandle GetBackBufferColorSurface() override { return RenderSurfaceHandle(&m_Color); }
    RenderSurfaceHandle GetBackBufferDepthSurface() override { return RenderSurfaceHandle(&m_Depth); }
    RenderSurfaceBase m_Color = {};
    RenderSurfaceBase m_Depth = {};
};
