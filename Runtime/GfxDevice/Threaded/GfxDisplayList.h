#pragma once

// A recorded run of device commands that can be replayed many times. Shader values that came from
// a property sheet or from the built-in parameters are kept as patches: every call evaluates them
// anew and writes them into the recorded bytes before the commands run. Reference-counted: the
// creator holds one reference and every pending call another.

#include "GfxDevice/Threaded/GfxDeviceClient.h"

#include <atomic>

class ShaderPropertySheet;
class BuiltinShaderParamValues;

enum { kGfxBuiltinPatchName = 0x40000000 };

class GfxDisplayList
{
public:
    // Copies the recorded bytes, the patch tables and the flags of the recording; takes over the
    // references the recording holds on the lists it called.
    GfxDisplayList(const void* bytes, uint32_t size, GfxRecordingState& recording);
    virtual ~GfxDisplayList();
    // Replays the list on the calling thread's device with the values of props.
    virtual void Call(const ShaderPropertySheet* props);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    uint32_t GetSize() const { return static_cast<uint32_t>(m_Bytes.size()); }
    const GfxPatchTables& GetPatches() const { return m_Patches; }
    bool HasSetShaders() const { return m_ShadersSet; }

    // The five groups of patch values for a sheet, in table order (floats, vectors, matrices,
    // textures, integers), each entry's values at its count.
    void EvaluatePatches(const ShaderPropertySheet* props, const BuiltinShaderParamValues& builtins,
                         dynamic_array<uint8_t>& out) const;
    // Writes evaluated values into the recorded bytes at the entries' positions.
    void ApplyPatchValues(const uint8_t* values);
    uint32_t GetPatchValuesSize() const;
    // The worker's side of a call: reads the values that follow the command and applies them.
    void ReadPatchValues(ThreadedStreamBuffer& stream);

private:
    std::atomic<int32_t> m_RefCount;
    dynamic_array<uint8_t> m_Bytes;
    GfxPatchTables m_Patches;
    bool m_ShadersSet;
    bool m_ActiveStages[kShaderTypeCount];
    int32_t m_StencilRefBits;
    dynamic_array<GfxDisplayList*> m_CalledLists;
};
