/*
 * Turns lists of render nodes into instanced draws. BuildInstancingInfo comes first: it reads the
 * constant buffers of a pass's programs and leaves a table, sorted by name id, that the
 * compatibility check searches and the buffer filling walks. DrawInstanced then splits the nodes
 * into fills (stretches of equal property layout) and draws (stretches of equal geometry), writes
 * all fills into property sheets, and issues the draws against them. Fills and draws are cut
 * independently but share the same slot numbering within a buffer.
 */
#include "GfxDevice/Instancing.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/SharedShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
int PropertyId(const char* name)
{
    return Tinctor::FastPropertyName(name).index;
}

const char* PropertyName(int id)
{
    Tinctor::FastPropertyName name;
    name.index = id;
    return name.GetName();
}

// The sort is stable and unique keeps the first of equals, so for a repeated id the entry pushed
// first wins. BuildInstancingInfo depends on this.
void SortUnique(std::vector<InstancingProperty>& properties)
{
    std::stable_sort(properties.begin(), properties.end(),
                     [](const InstancingProperty& a, const InstancingProperty& b) { return a.nameId < b.nameId; });
    properties.erase(std::unique(properties.begin(), properties.end(),
                                 [](const InstancingProperty& a, const InstancingProperty& b) { return a.nameId == b.nameId; }),
                     properties.end());
}

// Both tables are indexed by InstancingPropertyKind. Entry 0 is a filler, as kInstancingOutside
// properties are skipped before the lookup in FillInstancingBuffer.
const int kFloatsOfKind[4] = {0, 1, 4, 16};
const ShaderPropertyKind kSheetKindOf[4] = {kShaderPropFloat, kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};
}  // namespace

bool IsInstancingConstantBufferName(const char* name)
{
    return name && (std::strcmp(name, "QorvaDrawCallInfo") == 0 || std::strncmp(name, "QorvaInstancing", 15) == 0);
}

void BuildInstancingInfo(InstancingInfo& info, const GpuProgramParameters* const parameters[kShaderTypeCount])
{
    info = InstancingInfo();
    const int objectToWorld = PropertyId("qorva_ObjectToWorldArray");
    const int worldToObject = PropertyId("qorva_WorldToObjectArray");
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (parameters[stage] == nullptr)
            continue;
        for (const GpuProgramConstantBuffer& buffer : parameters[stage]->GetConstantBuffers())
        {
            if (!buffer.IsPerDraw() || !IsInstancingConstantBufferName(PropertyName(buffer.nameId)))
                continue;
            for (const GpuProgramValueParameter& p : buffer.values)
            {
                if (p.arraySize == 0)
                    continue;
                // The smallest array over all stages sets the limit, since one instance index
                // addresses them all: arrays of 500 and 250 elements give 250. Zero stands for "no
                // array seen yet".
                info.maxInstances = info.maxInstances == 0 ? p.arraySize : std::min<uint32_t>(info.maxInstances, p.arraySize);
                const bool matrix = (p.flags & 1) != 0 || p.rows > 1;
                if (matrix && p.nameId == objectToWorld)
                    info.hasObjectToWorld = true;
                else if (matrix && p.nameId == worldToObject)
                    info.hasWorldToObject = true;
                else
                    info.properties.push_back({p.nameId, matrix ? kInstancingMatrix : p.columns == 1 ? kInstancingFloat : kInstancingVector});
            }
        }
    }
    // Without a per-instance array the info stays at its defaults, and DrawInstanced returns at
    // once on maxInstances 0.
    if (info.maxInstances == 0)
    {
        info = InstancingInfo();
        return;
    }
    // Duplicates go before counting, so a property declared in two stages counts once. The outside
    // entries are added later for the same reason: they must not enter the count or the byte size.
    SortUnique(info.properties);
    info.instancedCount = static_cast<uint32_t>(info.properties.size()) + info.hasObjectToWorld + info.hasWorldToObject;
    // One float, one vector and both matrix arrays give 4 + 16 + 128 = 148 bytes and an
    // instancedCount of 4.
    for (const InstancingProperty& p : info.properties)
        info.bytesPerInstance += kFloatsOfKind[p.kind] * 4;
    info.bytesPerInstance += 64 * (info.hasObjectToWorld + info.hasWorldToObject);
    // Properties the pass uses elsewhere: an id that is also instanced keeps its instanced kind.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (parameters[stage] == nullptr)
            continue;
        for (const GpuProgramValueParameter& p : parameters[stage]->GetValueParams())
            info.properties.push_back({p.nameId, kInstancingOutside});
        for (const GpuProgramConstantBuffer& buffer : parameters[stage]->GetConstantBuffers())
            if (!(buffer.IsPerDraw() && IsInstancingConstantBufferName(PropertyName(buffer.nameId))))
                for (const GpuProgramValueParameter& p : buffer.values)
                    info.properties.push_back({p.nameId, kInstancingOutside});
    }
    // The instanced entries stand ahead of the outside ones just pushed, so they survive for a
    // shared id. This also restores the id order that the binary search needs.
    SortUnique(info.properties);
}

bool IsPropertyBlockInstancingCompatible(const InstancingInfo& info, const ShaderPropertySheet* properties)
{
    if (properties == nullptr)
        return true;
    if (properties->HasTexturesOrBuffers())
        return false;
    bool compatible = true;
    properties->ForEachValueProperty([&](int nameId, ShaderPropertyKind kind, int count) {
        // An instance has one array element per property, so a block holding an array is refused,
        // even if the pass does not use that name. The return ends this callback, not the
        // enumeration.
        if (count != 1)
        {
            compatible = false;
            return;
        }
        auto found = std::lower_bound(info.properties.begin(), info.properties.end(), nameId,
                                      [](const InstancingProperty& p, int id) { return p.nameId < id; });
        if (found == info.properties.end() || found->nameId != nameId)
            return;  // the pass does not use it
        const int expected = kind == kShaderPropFloat ? kInstancingFloat : kind == kShaderPropVector ? kInstancingVector
                                                                                                   : kInstancingMatrix;
        // An outside property has kind 0, which equals none of the expected kinds 1 to 3. A block
        // that sets a value the pass reads outside the instancing buffers is therefore refused
        // too.
        if (found->kind != expected)
            compatible = false;
    });
    return compatible;
}

// Walks the nodes once, extending or opening the last fill and the last draw. Five equal nodes
// with maxInstances 3 give fills {0, 3, 0, 3} and {3, 2, 0, 2}, and draws of 3 and 2 instances in
// buffers 0 and 1; the second draw has geometryChanged false, so its mesh need not be prepared
// again.
void SplitInstancedRuns(const InstancedNode* nodes, uint32_t count, uint32_t maxInstances,
                        std::vector<InstancingFill>& fills, std::vector<InstancingDraw>& draws)
{
    fills.clear();
    draws.clear();
    if (count == 0 || maxInstances == 0)
        return;
    fills.push_back({0, 1, 0, std::min(count, maxInstances)});
    draws.push_back({0, 1, 0, true, 0});
    uint32_t used = 1;  // instances placed in the current buffer
    uint32_t buffer = 0;
    for (uint32_t i = 1; i < count; ++i)
    {
        const InstancedNode& node = nodes[i];
        // A push_back into fills invalidates this reference, so it is used further down only in
        // the branch that pushes nothing.
        InstancingFill& fill = fills.back();
        const InstancedNode& fillFirst = nodes[fill.first];
        const bool full = used == maxInstances;
        // Comparing with the first node of the fill keeps the layout equal throughout it;
        // FillInstancingBuffer relies on that when it asks just the first node.
        const bool layoutChanged = node.layoutHash != fillFirst.layoutHash || node.valuesSize != fillFirst.valuesSize;
        if (full)
        {
            // used has to be reset before the draw below is pushed, because that draw takes its
            // offset from it.
            ++buffer;
            used = 0;
            fills.push_back({i, 1, 0, std::min(count - i, maxInstances)});
        }
        else if (layoutChanged)
            fills.push_back({i, 1, used, 0});
        else
            ++fill.count;

        InstancingDraw& draw = draws.back();
        const InstancedNode& drawFirst = nodes[draw.first];
        const bool geometryChanged = node.meshId != drawFirst.meshId || node.subMesh != drawFirst.subMesh;
        // A layout change alone does not end a draw: the values still land in consecutive slots of
        // the same buffer.
        if (full || geometryChanged)
            draws.push_back({i, 1, used, geometryChanged, buffer});
        else
            ++draw.instanceCount;
        ++used;
    }
}

void FillInstancingBuffer(const InstancingInfo& info, const InstancedNode* nodes, uint32_t first, uint32_t n, uint32_t offset,
                          uint32_t bufferCount, const ShaderPropertySheet* material, ShaderPropertySheet& buffer)
{
    for (const InstancingProperty& p : info.properties)
    {
        if (p.kind == kInstancingOutside)
            continue;
        const int floats = kFloatsOfKind[p.kind];
        const ShaderPropertyKind sheetKind = kSheetKindOf[p.kind];
        // Offsets count instances, not floats: a vector property at offset 3 starts at float 12.
        float* values = buffer.GetWritableArray(sheetKind, p.nameId, bufferCount) + size_t(offset) * floats;
        int elements = 0;
        // The first node decides for the whole fill whether the nodes or the material supply the
        // value. The node's own value takes precedence.
        const bool own = nodes[first].properties && nodes[first].properties->FindValues(sheetKind, p.nameId, &elements);
        const float* shared = own || !material ? nullptr : material->FindValues(sheetKind, p.nameId, &elements);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float* source = shared;
            if (own && nodes[first + i].properties)
                source = nodes[first + i].properties->FindValues(sheetKind, p.nameId, &elements);
            // A property found in neither place is zeroed, so its slot does not keep whatever the
            // array held.
            if (source)
                std::memcpy(values + size_t(i) * floats, source, floats * sizeof(float));
            else
                std::memset(values + size_t(i) * floats, 0, floats * sizeof(float));
        }
    }
    const int objectToWorld = PropertyId("qorva_ObjectToWorldArray");
    const int worldToObject = PropertyId("qorva_WorldToObjectArray");
    float* toWorld = info.hasObjectToWorld ? buffer.GetWritableArray(kShaderPropMatrix, objectToWorld, bufferCount) : nullptr;
    float* toObject = info.hasWorldToObject ? buffer.GetWritableArray(kShaderPropMatrix, worldToObject, bufferCount) : nullptr;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Matrix4x4f& world = nodes[first + i].worldMatrix;
        if (toWorld)
            std::memcpy(toWorld + size_t(offset + i) * 16, &world, 64);
        // The inverse is computed per node, and just when the shader declares the array for it.
        if (toObject)
        {
            Matrix4x4f inverse;
            Matrix4x4f::Invert_General3D(world, inverse);
            std::memcpy(toObject + size_t(offset + i) * 16, &inverse, 64);
        }
    }
}

void DrawInstanced(GfxDevice& device, const InstancingInfo& info, const InstancedNode* nodes, uint32_t count,
                   const ChannelAssigns& channels, const ShaderPropertySheet* material, PrepareInstancedMeshFunc prepare,
                   void* userData)
{
    if (count == 0 || info.maxInstances == 0)
        return;
    // Node 0 speaks for the whole call, so the caller must pass nodes that agree on this flag.
    device.SetOddNegativeScale((nodes[0].transformType & kTransformTypeOddNegativeScale) != 0);
    std::vector<InstancingFill> fills;
    std::vector<InstancingDraw> draws;
    SplitInstancedRuns(nodes, count, info.maxInstances, fills, draws);
    std::vector<SharedShaderPropertySheet*> buffers;
    std::vector<uint32_t> bufferCounts;
    // Rounded up: 5 nodes at 3 per buffer need (5 + 2) / 3 = 2 buffers.
    buffers.reserve((count + info.maxInstances - 1) / info.maxInstances);
    for (const InstancingFill& fill : fills)
    {
        // The first fill always opens a buffer, as count and maxInstances are not zero here, so
        // the back() calls below have an element.
        if (fill.newBufferCount)
        {
            buffers.push_back(QORVA_NEW(SharedShaderPropertySheet, kMemShader)());
            bufferCounts.push_back(fill.newBufferCount);
        }
        FillInstancingBuffer(info, nodes, fill.first, fill.count, fill.offset, bufferCounts.back(), material,
                             buffers.back()->GetSheet());
    }
    const int baseInstance = PropertyId("qorva_BaseInstanceID");
    // Matches no buffer index, so the first draw sets its sheet.
    uint32_t setBuffer = ~0u;
    PreparedInstancedMesh mesh;
    bool prepared = false;
    for (const InstancingDraw& draw : draws)
    {
        if (draw.bufferIndex != setBuffer)
        {
            device.SetShaderPropertiesShared(buffers[draw.bufferIndex]->GetSheet());
            setBuffer = draw.bufferIndex;
        }
        // A draw that merely moved to the next buffer reuses the prepared mesh. After a failure
        // the next draw tries again; a failed draw is skipped without stopping the others.
        if (draw.geometryChanged || !prepared)
            prepared = prepare && prepare(nodes[draw.first], mesh, userData);
        if (!prepared)
            continue;
        ShaderPropertySheet instanceBase;
        // The added half keeps the float away from a whole number, so truncation still yields the
        // offset after a small rounding error: 3 is sent as 3.5.
        instanceBase.SetFloat(baseInstance, draw.offset + 0.5f);
        device.SetShaderPropertiesCopied(instanceBase);
        // Works on a copy, because the next draw may reuse mesh with another instance count.
        DrawBuffersRange range = mesh.range;
        range.instanceCount = draw.instanceCount;
        device.DrawBuffers(mesh.indexBuffer, mesh.streams, mesh.streamCount, &range, 1, mesh.declaration, channels);
    }
    // The device took what it needs (a threaded device keeps its own copy).
    for (SharedShaderPropertySheet* buffer : buffers)
        buffer->Release();
}
