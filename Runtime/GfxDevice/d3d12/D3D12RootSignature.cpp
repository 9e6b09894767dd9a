/*
 * Turns a key of descriptor counts per stage into a root signature built from descriptor tables
 * alone, and remembers which root parameter each table became. CreateRootSignature allocates the
 * record, lets SerializeD3D12RootSignature lay out the tables and fill in their indexes, then
 * creates the device object from the serialized blob. Failure at either step deletes the record
 * and gives null. The lookups at the end read the stored indexes and counts back, so the order in
 * which tables are added decides what they return.
 */
#include "GfxDevice/d3d12/D3D12RootSignature.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/d3d12/D3D12Context.h"

namespace
{
// Fixes the stage order of the key's count arrays and of the table arrays: vertex, pixel,
// geometry, hull, domain.
const d3d12::D3D12_SHADER_VISIBILITY kStageVisibility[5] = {d3d12::D3D12_SHADER_VISIBILITY_VERTEX, d3d12::D3D12_SHADER_VISIBILITY_PIXEL,
                                                            d3d12::D3D12_SHADER_VISIBILITY_GEOMETRY, d3d12::D3D12_SHADER_VISIBILITY_HULL,
                                                            d3d12::D3D12_SHADER_VISIBILITY_DOMAIN};

// Registers start at 0 for each range type, as SRVs, CBVs, samplers and UAVs are numbered
// separately in shaders.
d3d12::D3D12_DESCRIPTOR_RANGE Range(d3d12::D3D12_DESCRIPTOR_RANGE_TYPE type, uint32_t count, uint32_t offset)
{
    d3d12::D3D12_DESCRIPTOR_RANGE range{};
    range.RangeType = type;
    range.NumDescriptors = count;
    range.BaseShaderRegister = 0;
    range.RegisterSpace = 0;
    range.OffsetInDescriptorsFromTableStart = offset;
    return range;
}
}  // namespace

// On success the caller owns `*blob` and must release it; on failure it is null. `tables` may be
// null when just the blob is wanted, and is written only on success.
bool SerializeD3D12RootSignature(const D3D12RootSignatureKey& key, d3d12::ID3DBlob** blob, D3D12RootSignature* tables)
{
    *blob = nullptr;
    // At most 11 tables (two per stage and the UAV table), each with at most two ranges.
    d3d12::D3D12_ROOT_PARAMETER parameters[11];
    // Root parameters point into this array, so it must neither move nor go out of scope before
    // the serialize call.
    d3d12::D3D12_DESCRIPTOR_RANGE ranges[22];
    uint32_t parameterCount = 0, rangeCount = 0;
    uint8_t resourceTable[5], samplerTable[5], uavTable = kD3D12NoRootTable;
    // A stage without descriptors of a kind keeps this marker, which tells it apart from a table
    // at index 0.
    std::memset(resourceTable, kD3D12NoRootTable, sizeof(resourceTable));
    std::memset(samplerTable, kD3D12NoRootTable, sizeof(samplerTable));
    auto addTable = [&](uint32_t firstRange, uint32_t count, d3d12::D3D12_SHADER_VISIBILITY visibility) {
        d3d12::D3D12_ROOT_PARAMETER& parameter = parameters[parameterCount];
        parameter = {};
        parameter.ParameterType = d3d12::D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.DescriptorTable.NumDescriptorRanges = count;
        parameter.DescriptorTable.pDescriptorRanges = &ranges[firstRange];
        parameter.ShaderVisibility = visibility;
        // Returns the index the table has just taken, then moves on, so the first table added is
        // root parameter 0.
        return static_cast<uint8_t>(parameterCount++);
    };
    for (int stage = 0; stage < 5; ++stage)
    {
        // D3D12 has no visibility value of its own for compute, which reads its tables through
        // ALL.
        const d3d12::D3D12_SHADER_VISIBILITY visibility = key.IsCompute() ? d3d12::D3D12_SHADER_VISIBILITY_ALL : kStageVisibility[stage];
        const uint32_t first = rangeCount;
        if (key.srvCount[stage] > 0)
            ranges[rangeCount++] = Range(d3d12::D3D12_DESCRIPTOR_RANGE_TYPE_SRV, key.srvCount[stage], 0);
        if (key.cbvCount[stage] > 0)
            ranges[rangeCount++] = Range(d3d12::D3D12_DESCRIPTOR_RANGE_TYPE_CBV, key.cbvCount[stage], key.srvCount[stage]);
        if (rangeCount > first)
            resourceTable[stage] = addTable(first, rangeCount - first, visibility);
        if (key.samplerCount[stage] > 0)
        {
            // Samplers need a table of their own, as D3D12 does not let them share one with other
            // descriptor types. The all-ones offset means "append", which is 0 for a table's only
            // range.
            ranges[rangeCount] = Range(d3d12::D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, key.samplerCount[stage], 0xFFFFFFFFu);
            samplerTable[stage] = addTable(rangeCount++, 1, visibility);
        }
    }
    // One UAV table serves all stages. It is added last, so its presence does not shift the
    // indexes of the others.
    if (key.GetUAVCount() > 0)
    {
        ranges[rangeCount] = Range(d3d12::D3D12_DESCRIPTOR_RANGE_TYPE_UAV, static_cast<uint32_t>(key.GetUAVCount()), 0xFFFFFFFFu);
        uavTable = addTable(rangeCount++, 1, d3d12::D3D12_SHADER_VISIBILITY_ALL);
    }

    d3d12::D3D12_ROOT_SIGNATURE_DESC desc{};
    desc.NumParameters = parameterCount;
    desc.pParameters = parameterCount ? parameters : nullptr;
    desc.Flags = d3d12::D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    D3D12SerializeRootSignatureFunction serialize = GetD3D12SerializeRootSignature();
    d3d12::ID3DBlob* errors = nullptr;
    // Without the serialize entry point the result is E_FAIL, so that case takes the same failure
    // path as a rejected description.
    const HRESULT hr = serialize ? serialize(&desc, d3d12::D3D_ROOT_SIGNATURE_VERSION_1, blob, &errors) : static_cast<HRESULT>(0x80004005u);
    if (hr < 0 || *blob == nullptr)
    {
        printf_console("d3d12: failed to serialize a root signature (0x%08x).\n", static_cast<unsigned>(hr < 0 ? hr : 0x80004005u));
        // The message is printed by its length, so it need not end in a null.
        if (errors && errors->GetBufferSize() > 0)
            printf_console("%.*s\n", static_cast<int>(errors->GetBufferSize()), static_cast<const char*>(errors->GetBufferPointer()));
        D3D12SafeRelease(errors);
        D3D12SafeRelease(*blob);
        return false;
    }
    // The serializer may hand back messages on success too, so the blob is released on this path
    // as well.
    D3D12SafeRelease(errors);
    if (tables)
    {
        std::memcpy(tables->resourceTable, resourceTable, sizeof(resourceTable));
        std::memcpy(tables->samplerTable, samplerTable, sizeof(samplerTable));
        tables->uavTable = uavTable;
    }
    return true;
}

D3D12RootSignature* CreateRootSignature(const D3D12RootSignatureKey& key)
{
    D3D12RootSignature* signature = QORVA_NEW(D3D12RootSignature, kMemGfxDevice)();
    signature->key = key;
    signature->rootSignature = nullptr;
    d3d12::ID3DBlob* blob = nullptr;
    // Passing the new record as `tables` is what fills its table indexes.
    if (!SerializeD3D12RootSignature(key, &blob, signature))
    {
        QORVA_DELETE(signature, kMemGfxDevice);
        return nullptr;
    }
    const HRESULT hr = GetD3D12Device()->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                             d3d12::IIDOf<d3d12::ID3D12RootSignature>(),
                                                             reinterpret_cast<void**>(&signature->rootSignature));
    // The device object does not need the blob once created, and releasing it before the check
    // covers both outcomes.
    blob->Release();
    if (hr < 0 || signature->rootSignature == nullptr)
    {
        printf_console("d3d12: failed to create a root signature (0x%08x).\n", static_cast<unsigned>(hr < 0 ? hr : 0x80004005u));
        QORVA_DELETE(signature, kMemGfxDevice);
        return nullptr;
    }
    return signature;
}

void DestroyRootSignature(D3D12RootSignature* signature)
{
    if (signature == nullptr)
        return;
    D3D12SafeRelease(signature->rootSignature);
    QORVA_DELETE(signature, kMemGfxDevice);
}

uint8_t GetRootTableIndex(const D3D12RootSignature& signature, D3D12RootTableKind kind, int stage)
{
    // The UAV table belongs to no stage, so it is answered before the stage is checked and `stage`
    // is ignored.
    if (kind == kD3D12TableUAVs)
        return signature.uavTable;
    if (stage < 0 || stage >= 5)
        return kD3D12NoRootTable;
    // A kind that is neither UAVs nor resources is read as samplers. The result may be
    // kD3D12NoRootTable, which callers must test before using it as a parameter index.
    return kind == kD3D12TableResources ? signature.resourceTable[stage] : signature.samplerTable[stage];
}

uint8_t GetBindingCount(const D3D12RootSignature& signature, D3D12BindingCountKind kind, int stage)
{
    if (stage < 0 || stage >= 5)
        return 0;
    // Counts come from the key rather than from the tables, so SRVs and CBVs stay separate here
    // although they share a table.
    const uint8_t* counts = kind == kD3D12CountSRV ? signature.key.srvCount : kind == kD3D12CountCBV ? signature.key.cbvCount : signature.key.samplerCount;
    return counts[stage];
}
