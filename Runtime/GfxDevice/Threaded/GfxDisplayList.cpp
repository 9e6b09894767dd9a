/*
 * Evaluates the shader values of a recorded command run afresh for each call and writes them over
 * the recorded bytes before the commands run. Call turns a property sheet and the built-in
 * parameters into one flat block of values. While the client serializes, that block travels in the
 * stream behind the command and ReadPatchValues applies it; otherwise Call applies it directly.
 * The block carries no tags or offsets, so GetPatchValuesSize, EvaluatePatches and
 * ApplyPatchValues have to agree on entry sizes, and the last two on table order.
 */
#include "GfxDevice/Threaded/GfxDisplayList.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/Threaded/GfxCommandStream.h"
#include "GfxDevice/Threaded/GfxCommands.h"
#include "GfxDevice/Threaded/GfxDeviceWorker.h"

#include <cstring>

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const int kElementFloats[kGfxPatchKindCount] = {1, 4, 16};
const ShaderPropertyKind kSheetKinds[kGfxPatchKindCount] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};

bool IsBuiltin(int32_t name)
{
    return name >= kGfxBuiltinPatchName;
}

// count elements of one value kind: from a built-in, from the sheet, filled up with zeros (or
// identity matrices) where the property has fewer elements or is missing.
void EvaluateValues(int kind, const GfxDisplayListPatch& patch, const ShaderPropertySheet* props,
                    const BuiltinShaderParamValues& builtins, float* out)
{
    const int floats = kElementFloats[kind];
    const uint64_t count = patch.count;
    const float* source = nullptr;
    uint64_t available = 0;
    // Backing store for a built-in read as a float, which is the first component of a vector
    // parameter. It is declared out here because source points at it until the copy. A count above
    // 1 gets zeros after it.
    float single = 0.0f;
    if (IsBuiltin(patch.name))
    {
        // Removes the tag bit: name 0x40000005 gives index 5. Names that pass IsBuiltin are
        // positive, so the index can't be negative and needs just the upper bound. An index past
        // that bound leaves available at 0, and the whole output becomes filler.
        const int index = patch.name & 0x3fffffff;
        if (kind == kGfxPatchMatrix && index < kShaderMatCount)
            source = builtins.GetMatrixParam(index), available = kShaderMatCount - index;
        else if (kind == kGfxPatchVector && index < kShaderVecCount)
            source = builtins.GetVectorParam(index), available = kShaderVecCount - index;
        else if (kind == kGfxPatchFloat && index < kShaderVecCount)
            single = builtins.GetVectorParam(index)[0], source = &single, available = 1;
    }
    else if (props)
    {
        int elements = 0;
        source = props->FindValues(kSheetKinds[kind], patch.name, &elements);
        available = source ? static_cast<uint64_t>(elements) : 0;
    }
    // Built-in matrices are stored one after another, so consecutive indices are contiguous.
    const uint64_t copied = available < count ? available : count;
    // Skips the copy when source may be null. With four matrices wanted and two available,
    // elements 0 and 1 are copied and the loop writes identities at float offsets 32 and 48.
    if (copied)
        std::memcpy(out, source, copied * floats * sizeof(float));
    for (uint64_t i = copied; i < count; ++i)
    {
        if (kind == kGfxPatchMatrix)
            std::memcpy(out + i * floats, kIdentity, sizeof(kIdentity));
        else
            std::memset(out + i * floats, 0, floats * sizeof(float));
    }
}
}  // namespace

GfxDisplayList::GfxDisplayList(const void* bytes, uint32_t size, GfxRecordingState& recording)
    : m_RefCount(1)
    , m_Bytes(kMemDynamicArray)
    , m_ShadersSet(recording.shadersSet)
    , m_StencilRefBits(recording.stencilRefBits)
    , m_CalledLists(kMemDynamicArray)
{
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    m_Bytes.assign(begin, begin + size);
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        m_Patches.values[kind] = recording.patches.values[kind];
        m_Patches.valueTotals[kind] = recording.patches.valueTotals[kind];
    }
    m_Patches.textures = recording.patches.textures;
    m_Patches.integers = recording.patches.integers;
    std::memcpy(m_ActiveStages, recording.activeStages, sizeof(m_ActiveStages));
    // The member is still empty here, so the swap leaves the recording without lists and moves its
    // references over without touching a count; the destructor gives them back.
    m_CalledLists.swap(recording.calledLists);
}

GfxDisplayList::~GfxDisplayList()
{
    for (GfxDisplayList* list : m_CalledLists)
        list->Release();
}

void GfxDisplayList::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes the other holders' earlier work on the list visible before it is
    // destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        GfxDisplayList* self = this;
        QORVA_DELETE(self, kMemGfxDevice);
    }
}

uint32_t GfxDisplayList::GetPatchValuesSize() const
{
    // Two floats, one vector, one matrix, one texture and one integer take 8 + 16 + 64 + 12 + 4 =
    // 104 bytes. valueTotals has to equal the sum of the counts in its table, because
    // EvaluatePatches sizes the block by the totals but advances by the counts.
    uint32_t size = 0;
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
        size += m_Patches.valueTotals[kind] * kElementFloats[kind] * 4;
    return size + static_cast<uint32_t>(m_Patches.textures.size()) * 12 + static_cast<uint32_t>(m_Patches.integers.size()) * 4;
}

void GfxDisplayList::EvaluatePatches(const ShaderPropertySheet* props, const BuiltinShaderParamValues& builtins,
                                     dynamic_array<uint8_t>& out) const
{
    out.resize_initialized(GetPatchValuesSize(), 0);
    uint8_t* cursor = out.data();
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        for (const GfxDisplayListPatch& patch : m_Patches.values[kind])
        {
            EvaluateValues(kind, patch, props, builtins, reinterpret_cast<float*>(cursor));
            cursor += patch.count * kElementFloats[kind] * 4;
        }
    }
    for (const GfxDisplayListTexturePatch& patch : m_Patches.textures)
    {
        // A sampler slot of 0xFFFF stands for none (-1), as the packed values write it.
        int32_t entry[3] = {patch.textureSlot, patch.samplerSlot == 0xFFFF ? -1 : int32_t(patch.samplerSlot), 0};
        // Built-in names are not looked up as textures; they and names absent from the sheet end
        // up as three zeros.
        const ShaderPropertyTexture* texture = props && !IsBuiltin(patch.name) ? props->FindTexture(patch.name) : nullptr;
        if (texture)
        {
            // No texture bound: the built-in default its shader declared, else the dimension's.
            const BuiltinTexEnvValue* declared =
                texture->textureID == 0 && texture->defaultName != -1 &&
                        (texture->defaultName & kShaderPropBuiltinTagMask) == kShaderPropBuiltinTexEnvTag
                    ? builtins.FindTexEnv(texture->defaultName & 0x3FFFFFFF, texture->expectedDim)
                    : nullptr;
            entry[2] = static_cast<int32_t>(texture->textureID ? texture->textureID
                                            : declared         ? declared->textureID
                                                               : GetDefaultTextureForDimension(texture->dim));
        }
        else
            entry[0] = entry[1] = 0;
        std::memcpy(cursor, entry, 12);
        cursor += 12;
    }
    for (const GfxDisplayListIntPatch& patch : m_Patches.integers)
    {
        uint32_t value = 0;
        if (props)
            props->FindBuffer(patch.name, &value);
        std::memcpy(cursor, &value, 4);
        cursor += 4;
    }
}

void GfxDisplayList::ApplyPatchValues(const uint8_t* values)
{
    // Patches never point outside the recorded bytes; one that would is skipped.
    auto write = [&](uint64_t position, uint64_t size) {
        // Testing position first keeps the subtraction from wrapping. In 100 recorded bytes, a
        // 12-byte entry at 96 fails since 4 are left.
        if (position <= m_Bytes.size() && size <= m_Bytes.size() - position)
            std::memcpy(m_Bytes.data() + position, values, size);
        // Advances for a skipped entry too, or the later entries would take their neighbours'
        // values.
        values += size;
    };
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
        for (const GfxDisplayListPatch& patch : m_Patches.values[kind])
            write(patch.position, patch.count * kElementFloats[kind] * 4);
    for (const GfxDisplayListTexturePatch& patch : m_Patches.textures)
        write(patch.position, 12);
    for (const GfxDisplayListIntPatch& patch : m_Patches.integers)
        write(patch.position, 4);
}

void GfxDisplayList::ReadPatchValues(ThreadedStreamBuffer& stream)
{
    const uint32_t size = GetPatchValuesSize();
    if (size == 0)
        return;
    ApplyPatchValues(static_cast<const uint8_t*>(gfxstream::ReadInline(stream, size)));
}

void GfxDisplayList::Call(const ShaderPropertySheet* props)
{
    GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(GetGfxDevice());
    if (client == nullptr)
    {
        ErrorString("A display list can only be called on a device client");
        return;
    }
    dynamic_array<uint8_t> values(kMemTempAlloc);
    EvaluatePatches(props, client->GetBuiltinParamValues(), values);
    if (client->IsSerializing())
    {
        // The stream holds a bare pointer, so the pending command needs a reference of its own in
        // case the caller releases the list first.
        AddRef();
        if (client->IsRecording())
        {
            // The recording holds this reference for as long as the list that records the call
            // lives; each execution of that list takes one of its own.
            client->GetCurrentRecordingState().calledLists.push_back(this);
        }
        ThreadedStreamBuffer& stream = client->GetCurrentStream();
        gfxstream::WriteValue<int32_t>(stream, kGfxCmd_CallDisplayList);
        gfxstream::WriteValue<GfxDisplayList*>(stream, this);
        // Each queued call carries its own values. Writing them into m_Bytes here would change the
        // bytes under calls the worker has yet to run.
        gfxstream::WriteInline(stream, values.data(), static_cast<uint32_t>(values.size()));
        if (!client->IsRecording())
            stream.SendWriteSignal();
    }
    else
    {
        ApplyPatchValues(values.data());
        client->GetWorker()->RunDisplayList(this);
    }
    // Brings the client's own view in line with the state the list leaves behind: the active
    // stages if the list set shaders, the stencil reference bits in either case.
    if (m_ShadersSet)
        std::memcpy(client->GetCurrentRecordingState().activeStages, m_ActiveStages, sizeof(m_ActiveStages));
    client->SetGlobalStencilRefBits(m_StencilRefBits);
}
