/*
 * Builds one target mesh out of a list of instances in two passes that share a single ordering
 * rule. The vertex pass first totals the vertices, channels and UV sizes, then sizes the target
 * and writes each valid instance's vertices behind those of the one before; skin data follows in
 * the same order when an instance has any. The index pass walks the same list again and repeats
 * those vertex offsets with a running sum, so both passes must be given the same list and skip the
 * same instances. IsCombineInstanceValid is the filter that keeps them in step. Sources are read
 * as plain floats and written with the target's own stride, so their layouts need not match.
 */
#include "Meshes/MeshCombiner.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void CombineError(const QorvaStr& message)
{
    DebugStringToFile(message.c_str(), 0, "", __LINE__, kLogModeError, 0);
}
void CombineWarning(const QorvaStr& message)
{
    DebugStringToFile(message.c_str(), 0, "", __LINE__, kLogModeWarning, 0);
}

// The comparison is exact: a scale-offset that differs from (1, 1, 0, 0) at all counts as set and
// can add a lightmap UV channel to the result.
bool IsIdentityScaleOffset(const Vector4f& s)
{
    return s.x == 1.0f && s.y == 1.0f && s.z == 0.0f && s.w == 0.0f;
}

// Bits 3 to 6, one for each of the four UV channels. These are masked out of the general channel
// mask because InstanceUVChannels may add to them.
const uint32_t kUVChannelMask = 0x78u;

// The mesh a channel of an instance is read from: the stream mesh when it has the channel.
const Mesh& SourceOf(const CombineInstance& instance, int channel)
{
    // The choice is made per channel, so one instance can take its positions from the stream mesh
    // and its colours from the base mesh. When neither has the channel the base mesh is returned,
    // so callers still test HasChannel on the result.
    if (instance.streamMesh != nullptr && instance.streamMesh->HasChannel(channel))
        return *instance.streamMesh;
    return *instance.mesh;
}

uint32_t InstanceChannels(const CombineInstance& instance)
{
    uint32_t mask = instance.mesh->GetAvailableChannels();
    if (instance.streamMesh != nullptr)
        mask |= instance.streamMesh->GetAvailableChannels();
    return mask;
}

// The UV channels an instance supplies, with the lightmap channels its scale-offsets add.
uint32_t InstanceUVChannels(const CombineInstance& instance, uint8_t dimensions[4])
{
    // A dimension of 0 marks a UV channel the instance lacks, which lets the caller take the
    // maximum over all instances.
    const uint32_t mask = InstanceChannels(instance);
    uint32_t uvs = mask & kUVChannelMask;
    for (int k = 0; k < 4; ++k)
        dimensions[k] = (uvs & (1u << (kShaderChannelTexCoord0 + k)))
                            ? uint8_t(SourceOf(instance, kShaderChannelTexCoord0 + k).GetChannelType(kShaderChannelTexCoord0 + k).dimension)
                            : uint8_t(0);
    if (uvs & (1u << kShaderChannelTexCoord0))
    {
        // A lightmap scale-offset needs a UV 1 to act on. An instance that has only UV 0 gets UV 1
        // with the size of UV 0, and CombineMeshVertices later fills it from UV 0 before scaling.
        // With no UV 0 there is nothing to derive it from, so no channel is added.
        if (!(uvs & (1u << kShaderChannelTexCoord1)) && !IsIdentityScaleOffset(instance.lightmapScaleOffset))
        {
            uvs |= 1u << kShaderChannelTexCoord1;
            dimensions[1] = dimensions[0];
        }
        if (!(uvs & (1u << kShaderChannelTexCoord2)) && !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset))
        {
            uvs |= 1u << kShaderChannelTexCoord2;
            dimensions[2] = dimensions[0];
        }
    }
    return uvs;
}

// Writes count values of dimension floats each into a target channel.
void WriteFloats(Mesh& target, int channel, uint32_t start, uint32_t count, const float* values, int dimension)
{
    // The values are tightly packed while the target may interleave its channels, so each vertex
    // is copied on its own. With start 4 and stride 32, value 0 lands at byte 128 from the channel
    // pointer.
    uint8_t* p = target.GetChannelPointer(channel);
    const uint32_t stride = target.GetStride(channel);
    if (p == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(p + size_t(start + i) * stride, values + size_t(i) * dimension, sizeof(float) * size_t(dimension));
}

// The normal transform of a placement: the upper 3x3, its uniform scale divided out, or (for a
// non-uniform scale) its inverse transpose with every result normalised.
struct DirectionTransform
{
    Matrix3x3f matrix;
    bool normalize;
};

// Normals and tangents part ways only under a non-uniform scale. A tangent lies in the surface and
// follows the plain matrix, while a normal needs the inverse transpose to stay perpendicular. For
// a scale of (2, 1, 1), the normal direction (1, 1, 0) becomes (0.5, 1, 0) and is then normalised
// to about (0.45, 0.89, 0).
DirectionTransform NormalTransform(const Matrix4x4f& transform, bool forTangents)
{
    DirectionTransform t{Matrix3x3f(transform), false};
    switch (ClassifyMatrixScale(transform, 1e-5f))
    {
        case 0:
            break;
        case 1:
        {
            // With a uniform scale one column gives the factor for the whole matrix: a scale of 2
            // gives length 2, and multiplying by 0.5 leaves unit columns. A zero length is left
            // alone to avoid dividing by zero.
            const float length = Magnitude(t.matrix.GetColumn(0));
            if (length > 0.0f)
                t.matrix *= 1.0f / length;
            break;
        }
        default:
            if (!forTangents)
                t.matrix.InvertTranspose();
            t.normalize = true;
            break;
    }
    return t;
}

// When normalising, a result of length 1e-5 or less becomes the zero vector, because dividing by
// so small a length would blow up rounding noise.
Vector3f TransformDirection(const DirectionTransform& t, const Vector3f& v)
{
    Vector3f r = t.matrix.MultiplyVector3(v);
    if (t.normalize)
    {
        const float length = Magnitude(r);
        r = length > 1e-5f ? r * (1.0f / length) : Vector3f(0, 0, 0);
    }
    return r;
}
}  // namespace

// Every pass filters with this test, which keeps vertex, skin and index offsets aligned. The null
// check must come first, as the later tests read the mesh.
bool IsCombineInstanceValid(const CombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    if (mesh == nullptr || !mesh->HasVertexData() || mesh->GetVertexCount() == 0)
        return false;
    if (instance.subMeshIndex < 0 || size_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        return false;
    // The vertex counts must agree because channels of the stream mesh are extracted into buffers
    // sized by the base mesh's count.
    return instance.streamMesh == nullptr || instance.streamMesh->GetVertexCount() == mesh->GetVertexCount();
}

// All refusals happen before the target is first touched, so a false return leaves it as it was.
// An empty list is not a failure: the target ends up with no vertices.
bool CombineMeshVertices(const CombineInstances& instances, const char* name, Mesh& target, bool useMatrices)
{
    // Summed in 64 bits so that many large meshes cannot wrap the total and slip under the limit.
    uint64_t total = 0;
    uint32_t mask = 1u << kShaderChannelVertex;
    uint8_t uvDimensions[4] = {0, 0, 0, 0};
    bool skinned = false;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        total += instance.mesh->GetVertexCount();
        uint8_t dimensions[4];
        const uint32_t uvs = InstanceUVChannels(instance, dimensions);
        mask |= (InstanceChannels(instance) & ~kUVChannelMask) | uvs;
        for (int k = 0; k < 4; ++k)
            uvDimensions[k] = std::max(uvDimensions[k], dimensions[k]);
        // One skinned instance is enough to give the whole target skin data; CombineSkinData fills
        // in zero weights for the others.
        if (instance.mesh->GetBoneWeights() != nullptr && instance.mesh->GetBindposeCount() != 0)
            skinned = true;
    }
    // At the limit of 65535 vertices the highest index is 65534, which still fits 16 bits. Two
    // meshes of 40000 and 30000 vertices make 70000 and are refused.
    if (total > kMaxCombinedVertexCount)
    {
        CombineError(Format("Cannot combine meshes into %s: the result would have %llu vertices, more than the %d a mesh can hold.",
                            name, static_cast<unsigned long long>(total), int(kMaxCombinedVertexCount)));
        return false;
    }
    const uint32_t vertexCount = uint32_t(total);

    VertexChannelsLayout layout = kDefaultVertexChannelsLayout;
    // Each UV channel takes the widest size found among the instances, and at least 2. The mask
    // given to ResizeVertices decides which of these channels exist.
    for (int k = 0; k < 4; ++k)
        layout.channels[kShaderChannelTexCoord0 + k].dimension = std::max<uint8_t>(uvDimensions[k], 2);

    target.Clear(true);
    target.ResizeVertices(vertexCount, mask, mask, layout);
    target.SetName(name);
    // Colours are written below unswizzled, so the flag is cleared first and
    // SwizzleVertexColorsIfNeeded runs once after the loop. Swizzling inside the loop would treat
    // earlier instances again.
    target.SetVertexColorsSwizzled(false);

    uint32_t start = 0;
    std::vector<float> values;
    std::vector<ColorRGBA32> colors;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        const uint32_t n = mesh.GetVertexCount();

        // Positions: always three floats.
        values.resize(size_t(n) * 4);
        SourceOf(instance, kShaderChannelVertex).ExtractChannel(kShaderChannelVertex, kVertexFormatFloat, 3, values.data());
        if (useMatrices)
        {
            std::vector<Vector3f> placed(n);
            TransformPoints3x4(instance.transform, reinterpret_cast<const Vector3f*>(values.data()), placed.data(), int(n));
            std::memcpy(values.data(), placed.data(), sizeof(Vector3f) * n);
        }
        WriteFloats(target, kShaderChannelVertex, start, n, values.data(), 3);

        if (target.HasChannel(kShaderChannelNormal))
        {
            const Mesh& source = SourceOf(instance, kShaderChannelNormal);
            // Another instance brought normals in but this one has none, so its vertices get (0,
            // 1, 0). This default is written as is, without the instance's transform.
            if (!source.HasChannel(kShaderChannelNormal))
                for (uint32_t i = 0; i < n; ++i)
                    values[3 * i] = 0, values[3 * i + 1] = 1, values[3 * i + 2] = 0;
            else
            {
                source.ExtractChannel(kShaderChannelNormal, kVertexFormatFloat, 3, values.data());
                if (useMatrices)
                {
                    const DirectionTransform t = NormalTransform(instance.transform, false);
                    Vector3f* v = reinterpret_cast<Vector3f*>(values.data());
                    for (uint32_t i = 0; i < n; ++i)
                        v[i] = TransformDirection(t, v[i]);
                }
            }
            WriteFloats(target, kShaderChannelNormal, start, n, values.data(), 3);
        }

        if (target.HasChannel(kShaderChannelTangent))
        {
            const Mesh& source = SourceOf(instance, kShaderChannelTangent);
            // The same applies to tangents, with (1, 0, 0, 1) as the default.
            if (!source.HasChannel(kShaderChannelTangent))
                for (uint32_t i = 0; i < n; ++i)
                    values[4 * i] = 1, values[4 * i + 1] = 0, values[4 * i + 2] = 0, values[4 * i + 3] = 1;
            else
            {
                source.ExtractChannel(kShaderChannelTangent, kVertexFormatFloat, 4, values.data());
                if (useMatrices)
                {
                    const DirectionTransform t = NormalTransform(instance.transform, true);
                    for (uint32_t i = 0; i < n; ++i)
                    {
                        // Only x, y and z are a direction; w passes through unchanged.
                        float* v = values.data() + 4 * i;
                        const Vector3f r = TransformDirection(t, Vector3f(v[0], v[1], v[2]));
                        v[0] = r.x, v[1] = r.y, v[2] = r.z;
                    }
                }
            }
            WriteFloats(target, kShaderChannelTangent, start, n, values.data(), 4);
        }

        for (int k = 0; k < 4; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + k;
            if (!target.HasChannel(channel))
                continue;
            const int targetDimension = target.GetChannelType(channel).dimension;
            // Zero-filled so that components the source lacks are defined: a two-component UV in a
            // four-component channel becomes (u, v, 0, 0).
            std::vector<float> uv(size_t(n) * targetDimension, 0.0f);
            // UV k of its source mesh, or the nearest lower UV channel that mesh has.
            const Mesh& source = SourceOf(instance, channel);
            int from = k;
            // For UV 2 of a mesh that has only UV 0, from goes 2, 1, 0 and UV 0 is copied. It
            // reaches -1 when there is no such channel, and the zeros stay.
            while (from >= 0 && !source.HasChannel(kShaderChannelTexCoord0 + from))
                --from;
            if (from >= 0)
            {
                const int sourceDimension = source.GetChannelType(kShaderChannelTexCoord0 + from).dimension;
                values.resize(size_t(n) * std::max(sourceDimension, 4));
                source.ExtractChannel(kShaderChannelTexCoord0 + from, kVertexFormatFloat, sourceDimension, values.data());
                const int copied = std::min(sourceDimension, targetDimension);
                for (uint32_t i = 0; i < n; ++i)
                    for (int c = 0; c < copied; ++c)
                        uv[size_t(i) * targetDimension + c] = values[size_t(i) * sourceDimension + c];
            }
            // Only UV 1 and UV 2 carry a scale-offset. It applies to an instance's own channel as
            // well as to one borrowed from a lower UV. With (0.5, 0.5, 0.25, 0) the coordinate (1,
            // 1) becomes (0.75, 0.5).
            const Vector4f* scaleOffset = k == 1 ? &instance.lightmapScaleOffset : k == 2 ? &instance.realtimeLightmapScaleOffset : nullptr;
            if (scaleOffset != nullptr && targetDimension >= 2 && !IsIdentityScaleOffset(*scaleOffset))
                for (uint32_t i = 0; i < n; ++i)
                {
                    float* u = uv.data() + size_t(i) * targetDimension;
                    u[0] = u[0] * scaleOffset->x + scaleOffset->z;
                    u[1] = u[1] * scaleOffset->y + scaleOffset->w;
                }
            WriteFloats(target, channel, start, n, uv.data(), targetDimension);
        }

        if (target.HasChannel(kShaderChannelColor))
        {
            const Mesh& source = SourceOf(instance, kShaderChannelColor);
            // White stands in for missing colours, so an uncoloured instance is unchanged by a
            // shader that multiplies by vertex colour.
            colors.assign(n, ColorRGBA32(255, 255, 255, 255));
            if (source.HasChannel(kShaderChannelColor))
                source.ExtractColorArray(colors.data());
            uint8_t* p = target.GetChannelPointer(kShaderChannelColor);
            const uint32_t stride = target.GetStride(kShaderChannelColor);
            for (uint32_t i = 0; p && i < n; ++i)
                std::memcpy(p + size_t(start + i) * stride, &colors[i], 4);
        }
        // Moves on only after all channels are written, since every channel of an instance uses
        // the same start.
        start += n;
    }
    target.SwizzleVertexColorsIfNeeded(true);

    if (skinned)
        CombineSkinData(instances, target);
    target.SetChannelsDirty(target.GetAvailableChannels(), false);
    return true;
}

// Produces one weight entry per combined vertex, in the order CombineMeshVertices wrote them. Bind
// poses are concatenated, not merged, so a bone shared by two instances appears twice.
void CombineSkinData(const CombineInstances& instances, Mesh& target)
{
    std::vector<BoneInfluence> weights;
    std::vector<Matrix4x4f> poses;
    std::vector<uint32_t> hashes;
    for (const CombineInstance& instance : instances)
    {
        if (!IsCombineInstanceValid(instance))
            continue;
        const Mesh& mesh = *instance.mesh;
        // Taken before this instance's poses are appended. If earlier instances brought 20 bind
        // poses, this mesh's bone 3 becomes bone 23.
        const int32_t base = int32_t(poses.size());
        const uint32_t n = mesh.GetVertexCount();
        const BoneInfluence* source = mesh.GetBoneWeights();
        for (uint32_t i = 0; i < n; ++i)
        {
            // A vertex without a source weight still gets an entry, all zero, because leaving it
            // out would shift the weights of every later vertex.
            BoneInfluence w = {};
            if (source != nullptr && i < mesh.GetSkin().size())
            {
                w = source[i];
                for (int32_t& index : w.boneIndex)
                    index += base;
            }
            weights.push_back(w);
        }
        const size_t count = mesh.GetBindposeCount();
        poses.insert(poses.end(), mesh.GetBindpose().begin(), mesh.GetBindpose().end());
        const dynamic_array<uint32_t>& meshHashes = mesh.GetBonePathHashes();
        // Keeps one hash per bind pose: when a mesh's hash list does not match its pose count,
        // zeros hold the places.
        for (size_t i = 0; i < count; ++i)
            hashes.push_back(meshHashes.size() == count ? meshHashes[i] : 0u);
    }
    target.SetBoneWeights(weights.data(), weights.size());
    target.SetBindposes(poses.data(), poses.size());
    target.SetBonePathHashes(hashes.data(), hashes.size());
    if (!instances.empty() && instances[0].mesh != nullptr)
        target.SetRootBonePathHash(instances[0].mesh->GetRootBonePathHash());
}

uint32_t CombineInstanceIndices(const CombineInstance& instance, bool useVertexOffsets, uint32_t& runningOffset,
                                std::vector<uint16_t>& out)
{
    if (!IsCombineInstanceValid(instance))
        return 0;
    const Mesh& mesh = *instance.mesh;
    uint32_t base;
    // Explicit offsets leave runningOffset alone. Otherwise it grows by the full vertex count,
    // whichever sub-mesh is used, because the vertex pass copies whole meshes: after a mesh of 4
    // vertices the next one starts at 4.
    if (useVertexOffsets)
        base = uint32_t(instance.vertexOffset);
    else
    {
        base = runningOffset;
        runningOffset += mesh.GetVertexCount();
    }
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles, size_t(instance.subMeshIndex));
    // A negative determinant turns the triangles inside out. Reading the whole list backwards
    // flips each winding: (0, 1, 2), (2, 1, 3) becomes (3, 1, 2), (2, 1, 0).
    const bool mirrored = Matrix3x3f(instance.transform).GetDeterminant() < 0.0f;
    const size_t first = out.size();
    out.resize(first + triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
    {
        const uint32_t index = mirrored ? triangles[triangles.size() - 1 - i] : triangles[i];
        // The narrowing loses nothing with running offsets once the vertex pass has accepted the
        // total. With explicit offsets the caller must keep base plus index within 16 bits.
        out[first + i] = static_cast<uint16_t>(base + index);
    }
    return uint32_t(triangles.size());
}

void CombineMeshIndices(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useVertexOffsets)
{
    // Sized from the triangles actually produced: the list grows as each instance appends.
    std::vector<uint16_t> indices;
    uint32_t running = 0;
    if (mergeSubMeshes)
    {
        target.SetSubMeshCount(1);
        for (const CombineInstance& instance : instances)
            if (instance.mesh != nullptr)
                CombineInstanceIndices(instance, useVertexOffsets, running, indices);
        target.SetIndicesComplex(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, Mesh::kIndices16Bit);
        return;
    }
    target.SetSubMeshCount(instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
    {
        indices.clear();
        // An invalid instance appends nothing and gets an empty sub-mesh, so sub-mesh i still
        // belongs to instance i. The running offset carries over from one sub-mesh to the next.
        CombineInstanceIndices(instances[i], useVertexOffsets, running, indices);
        target.SetIndicesComplex(indices.data(), uint32_t(indices.size()), uint32_t(i), kPrimitiveTriangles, Mesh::kIndices16Bit);
    }
}

void CombineMeshes(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.CanAccessFromScript())
    {
        CombineError(Format("Cannot combine into mesh that does not allow access: %s", target.GetName()));
        return;
    }
    CombineInstances list;
    list.reserve(instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        const Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            CombineWarning(Format("Combine mesh instance %zu is null.", i));
            continue;
        }
        // This ends the whole call instead of skipping one input, because the vertex pass clears
        // the target and would destroy the source before reading it.
        if (mesh == &target)
        {
            CombineError(Format("Cannot combine into a mesh that is also in the CombineInstances input: %s", target.GetName()));
            return;
        }
        if (instance.subMeshIndex < 0 || size_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        {
            CombineWarning(Format("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, mesh->GetName()));
            continue;
        }
        if (!mesh->CanAccessFromScript())
        {
            CombineWarning(Format("Cannot combine mesh that does not allow access: %s", mesh->GetName()));
            continue;
        }
        // An empty mesh adds nothing and is skipped without a warning.
        if (mesh->GetVertexCount() == 0)
            continue;
        // What is left to fail here is absent vertex data or a stream mesh with a different vertex
        // count.
        if (!IsCombineInstanceValid(instance))
        {
            CombineWarning(Format("Cannot combine mesh: %s", mesh->GetName()));
            continue;
        }
        list.push_back(instance);
    }
    // A copy, because the name is set again on the very mesh it was read from.
    const std::string name = target.GetName();
    if (!CombineMeshVertices(list, name.c_str(), target, useMatrices))
        return;
    // Must get the same filtered list as the vertex pass, since the running offsets retrace its
    // order.
    CombineMeshIndices(list, target, mergeSubMeshes, false);
    target.RecalculateBounds();
    target.UpdateVertexFormat();
}
