#pragma once

// A GfxDevice for tests that records every operation with its arguments, generated from the
// operation list. Results are the null defaults except: buffers are real objects, buffer writes
// get real memory, render surfaces are real records, matrix queries answer the last matrix set.
// A test may set the result of the surface-creation queries to simulate failures.

#include "GfxDevice/GfxDevice.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct RecordedGfxCall
{
    GfxDeviceOperation op;
    std::string text;  // "Name(arg, arg, ...)"
};

class RecordingGfxDevice : public GfxDevice
{
public:
    RecordingGfxDevice();
    ~RecordingGfxDevice() override;

#define GFX_OP(kind, result, name, params, args) result name params override;
#define GFX_THREADABLE_OP(kind, result, name, params, args) virtual result name params;
#include "GfxDevice/GfxDeviceOperations.def"

    const std::vector<RecordedGfxCall>& Calls() const { return m_Calls; }
    std::vector<std::string> CallTexts() const;
    // The texts of the calls of one operation.
    std::vector<std::string> CallsOf(GfxDeviceOperation op) const;
    void ClearCalls() { m_Calls.clear(); }

    // Stable short names for pointers ("@1", "@2", ... in order of first appearance; "null").
    std::string PointerName(const void* pointer);

    bool m_SurfaceCreationSucceeds = true;

    // Results and effects of the operations (see the source).
    template <class Tuple>
    void RecordCall(GfxDeviceOperation op, const Tuple& args);
    template <class Result>
    Result DefaultReply(GfxDeviceOperation op);

    std::map<GfxBuffer*, std::vector<uint8_t>> m_BufferMemory;  // memory handed out by BeginBufferWrite
    Matrix4x4f m_Matrix;  // the last matrix set; every matrix query answers it

private:
    std::vector<RecordedGfxCall> m_Calls;
    std::map<const void*, int> m_PointerNames;
    bool m_Recording = true;
};
