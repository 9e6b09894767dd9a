/*
 * Moves vertex channel and index data between managed arrays and a Mesh, and checks and binds
 * render targets for scripts. Each mesh body first settles the element type or the count, then
 * hands a raw pointer to the Mesh or asks the host for a new array and fills it. Errors and array
 * creation go through the MeshScriptingHost passed in, so the bodies do not touch the managed
 * runtime themselves. For render targets, a caller runs the argument check first and then one of
 * the two binding functions; the one that keeps the surfaces' actions collects them and forwards
 * to the other, which ends in RenderTexture::SetActive.
 */
#include "Meshes/MeshScripting.h"

#include "Foundation/Strings/StringFormat.h"
#include "Math/Color.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Meshes/Mesh.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/RenderTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Size in bytes of one array element. The managed arrays are allocated with it and then filled
// through raw pointers, so each value has to equal the size of the native type written there.
size_t ElementSize(MeshScriptingElement element)
{
    switch (element)
    {
        case kMeshScriptingInt32: return 4;
        case kMeshScriptingVector2: return 8;
        case kMeshScriptingVector3: return 12;
        case kMeshScriptingVector4:
        case kMeshScriptingColor: return 16;
        case kMeshScriptingColor32: return 4;
    }
    return 0;
}

// The element type of a channel's array: colours by the format flag, others by the dimension.
bool ChannelElement(int channel, int format, int dimension, MeshScriptingElement& out)
{
    // Colour is settled before the dimension is looked at, so a colour request succeeds with any
    // dimension, 0 included.
    if (channel == kShaderChannelColor)
    {
        out = format != 0 ? kMeshScriptingColor32 : kMeshScriptingColor;
        return true;
    }
    switch (dimension)
    {
        case 2: out = kMeshScriptingVector2; return true;
        case 3: out = kMeshScriptingVector3; return true;
        case 4: out = kMeshScriptingVector4; return true;
        // Here out stays unset, so a caller may read it only after a true result.
        default: return false;
    }
}

// The array must hold count elements: checked before anything is read or written.
bool CheckElementCount(int64_t count, int64_t length, MeshScriptingHost& host)
{
    // The count is still signed and 64 bits wide here, so a negative one is caught before a caller
    // casts it to an unsigned size. A count of 5 for a length of 4 raises; a count of 0 for a
    // length of 0 passes.
    if (count < 0 || count > length)
    {
        // Formatted on the stack: raising skips this frame's destructors.
        char message[128];
        std::snprintf(message, sizeof(message), "The element count %lld is outside the array's length %lld.",
                      static_cast<long long>(count), static_cast<long long>(length));
        host.RaiseArgumentException(message);
        return false;
    }
    return true;
}

// Writes one element per vertex without any bounds check, so callers first make sure that elements
// has room for the mesh's vertex count and is of the type ChannelElement picked for the same
// arguments.
void FillFromChannel(const Mesh& mesh, int channel, int format, int dimension, void* elements)
{
    if (channel == kShaderChannelColor)
    {
        if (format != 0)
            mesh.ExtractColorArray(static_cast<ColorRGBA32*>(elements));
        else
            mesh.ExtractColorArray(static_cast<ColorRGBAf*>(elements));
        return;
    }
    // Channels other than colour are requested as floats whatever the format argument says,
    // because their arrays are made of Vector2, Vector3 or Vector4.
    mesh.ExtractChannel(channel, kVertexFormatFloat, dimension, elements);
}

// An empty index list still yields an array of length 0, not null. The copy relies on the managed
// int and uint32_t both being four bytes wide.
void* IndexArray(const dynamic_array<uint32_t>& indices, MeshScriptingHost& host)
{
    void* elements = nullptr;
    void* array = host.NewArray(kMeshScriptingInt32, indices.size(), &elements);
    if (elements != nullptr && !indices.empty())
        std::memcpy(elements, indices.data(), indices.size() * sizeof(uint32_t));
    return array;
}

// The managed runtime's side: argument exceptions and arrays of the engine's value types.
class ManagedMeshScriptingHost : public MeshScriptingHost
{
public:
    // The message travels as an argument of "%s", so a percent sign inside it is printed and not
    // taken as a format.
    void RaiseArgumentException(const char* message) override { Scripting::RaiseArgumentException("%s", message); }
    void* NewArray(MeshScriptingElement element, size_t count, void** elements) override
    {
        MonoClass* klass = nullptr;
        const EngineScriptingClasses& engine = GetCommonScriptingClasses();
        switch (element)
        {
            case kMeshScriptingInt32: klass = mono_get_int32_class(); break;
            case kMeshScriptingVector2: klass = engine.vector2; break;
            case kMeshScriptingVector3: klass = engine.vector3; break;
            case kMeshScriptingVector4: klass = engine.vector4; break;
            case kMeshScriptingColor: klass = engine.color; break;
            case kMeshScriptingColor32: klass = engine.color32; break;
        }
        *elements = nullptr;
        // An element without a class gives null for both the array and its elements; callers test
        // the elements pointer before they fill anything.
        if (klass == nullptr)
            return nullptr;
        MonoArray* array = scripting_array_new(klass, ElementSize(element), count);
        if (array != nullptr)
            *elements = scripting_array_element_address(array, 0, ElementSize(element));
        return array;
    }
};
}  // namespace

MeshScriptingHost& GetManagedMeshScriptingHost()
{
    // Built on the first call and shared by all callers, which works because the host holds no
    // state of its own.
    static ManagedMeshScriptingHost host;
    return host;
}

void MeshSetArrayForChannel(Mesh& mesh, int channel, int format, int dimension, const MeshScriptingArray& values,
                            int64_t count, MeshScriptingHost& host)
{
    // A null managed array counts as length 0, so it passes only with a count of 0 and the setters
    // below then receive a null pointer with zero elements.
    if (!CheckElementCount(count, values.elements != nullptr ? values.length : 0, host))
        return;
    const void* data = values.elements;
    const size_t n = data != nullptr ? size_t(count) : 0;
    switch (channel)
    {
        // The casts take the element type on trust from channel, format and dimension; only the
        // count has been checked, so the caller must pass an array of the matching type.
        case kShaderChannelVertex: mesh.SetVertices(static_cast<const Vector3f*>(data), n); break;
        case kShaderChannelNormal: mesh.SetNormals(static_cast<const Vector3f*>(data), n); break;
        case kShaderChannelColor:
            if (format != 0)
                mesh.SetColors(static_cast<const ColorRGBA32*>(data), n);
            else
                mesh.SetColors(static_cast<const ColorRGBAf*>(data), n);
            break;
        case kShaderChannelTangent: mesh.SetTangents(static_cast<const Vector4f*>(data), n); break;
        case kShaderChannelTexCoord0:
        case kShaderChannelTexCoord1:
        case kShaderChannelTexCoord2:
        case kShaderChannelTexCoord3:
            // The four texture coordinate channels are consecutive, so the difference is the UV
            // set: kShaderChannelTexCoord2 gives set 2. A dimension outside 2 to 4 leaves the mesh
            // unchanged and raises nothing.
            if (dimension >= 2 && dimension <= 4)
                mesh.SetUv(channel - kShaderChannelTexCoord0, static_cast<const float*>(data), dimension, n);
            break;
        default: break;  // channels above 7 do nothing
    }
}

void MeshGetArrayFromChannel(const Mesh& mesh, int channel, int format, int dimension, const MeshScriptingArray& values,
                             MeshScriptingHost& host)
{
    MeshScriptingElement element;
    // An unknown channel or dimension returns quietly, without an exception; only an array that is
    // too short raises one.
    if (channel < 0 || channel >= kShaderChannelCount || !ChannelElement(channel, format, dimension, element))
        return;
    // The whole channel has to fit: with 100 vertices an array of 80 raises, while one of 120 is
    // accepted.
    if (!CheckElementCount(mesh.GetVertexCount(), values.elements != nullptr ? values.length : 0, host))
        return;
    // A mesh without vertices passes the check even with a null array, so the fill is skipped to
    // keep the null pointer from being used.
    if (mesh.GetVertexCount() != 0)
        FillFromChannel(mesh, channel, format, dimension, values.elements);
}

void* MeshGetAllocArrayFromChannel(const Mesh& mesh, int channel, int format, int dimension, MeshScriptingHost& host)
{
    MeshScriptingElement element;
    if (channel < 0 || channel >= kShaderChannelCount || !ChannelElement(channel, format, dimension, element))
        return nullptr;
    void* elements = nullptr;
    // The array is requested even when there are no vertices, so a script gets an empty array for
    // an empty mesh and null only for bad arguments or a failed allocation.
    void* array = host.NewArray(element, mesh.GetVertexCount(), &elements);
    if (elements != nullptr && mesh.GetVertexCount() != 0)
        FillFromChannel(mesh, channel, format, dimension, elements);
    return array;
}

void* MeshGetTrianglesArray(const Mesh& mesh, int subMesh, MeshScriptingHost& host)
{
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Only -1 selects all sub-meshes. Going through uint32_t turns -2 into 4294967294 and not into
    // the far larger value a direct cast to a 64-bit size_t would give.
    if (subMesh == -1)
        mesh.GetTriangles(indices);
    else
        mesh.GetTriangles(indices, size_t(uint32_t(subMesh)));
    return IndexArray(indices, host);
}

void* MeshGetIndicesArray(const Mesh& mesh, int subMesh, MeshScriptingHost& host)
{
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Here -1 has no special meaning: it becomes index 4294967295 like any other negative number
    // would become a large one.
    mesh.GetIndices(indices, size_t(uint32_t(subMesh)));
    return IndexArray(indices, host);
}

bool MeshSetTrianglesOrIndices(Mesh& mesh, int subMesh, GfxPrimitiveType topology, const MeshScriptingArray& indices,
                               int64_t count, bool calculateBounds, MeshScriptingHost& host)
{
    // Checked before the sub-mesh count is touched, so a bad count leaves the mesh as it was.
    if (!CheckElementCount(count, indices.elements != nullptr ? indices.length : 0, host))
        return false;
    if (subMesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    return mesh.SetIndices(static_cast<const uint32_t*>(indices.elements), uint32_t(count), uint32_t(subMesh), topology,
                           calculateBounds);
}

// ---- Graphics.SetRenderTarget -----------------------------------------------------------------

bool CheckSetRenderTargetArguments(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth,
                                   MeshScriptingHost& host)
{
    // The checks run in a fixed order and the first that fails decides the message: the array
    // itself, then depth, then each colour buffer in turn.
    if (colorCount <= 0 || colors == nullptr)
    {
        host.RaiseArgumentException("Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.");
        return false;
    }
    // Entries past the device limit are not examined; the binding functions cut the count to the
    // same limit and ignore them too.
    const int examined = std::min(colorCount, int(kMaxSupportedRenderTargets));
    if (depth == nullptr || depth->surface == nullptr)
    {
        host.RaiseArgumentException("Graphics.SetRenderTarget called with bad depth RenderBuffer.");
        return false;
    }
    const bool depthFromScreen = depth->surface->backBuffer;
    for (int i = 0; i < examined; ++i)
    {
        const RenderSurfaceBase* surface = colors[i].surface;
        if (surface == nullptr)
        {
            host.RaiseArgumentException("Graphics.SetRenderTarget called with bad color RenderBuffer.");
            return false;
        }
        // Compared with the first buffer before depth is considered. With colours {texture,
        // screen} and a texture depth, entry 0 passes and entry 1 raises the mixed array message,
        // not the depth one.
        if (colors[0].surface != nullptr && surface->backBuffer != colors[0].surface->backBuffer)
        {
            host.RaiseArgumentException(
                "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.");
            return false;
        }
        if (surface->backBuffer != depthFromScreen)
        {
            // The two origins differ at this point, so the colour surface's flag alone tells which
            // of the two messages fits.
            host.RaiseArgumentException(
                surface->backBuffer ? "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"
                                    : "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture");
            return false;
        }
    }
    return true;
}

void SetRenderTargetFromBuffersKeepActions(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth,
                                           int mipLevel, CubemapFace face, int depthSlice)
{
    int load[kMaxSupportedRenderTargets] = {}, store[kMaxSupportedRenderTargets] = {};
    const int n = std::clamp(colorCount, 0, int(kMaxSupportedRenderTargets));
    for (int i = 0; i < n; ++i)
    {
        // The actions are copied out before they are zeroed, so they apply to this one bind. A
        // surface listed twice gives its actions to the first entry and 0 to the second; entries
        // without a surface keep 0.
        if (RenderSurfaceBase* surface = colors[i].surface)
        {
            load[i] = surface->loadAction;
            store[i] = surface->storeAction;
            surface->loadAction = surface->storeAction = 0;
        }
    }
    int depthLoad = 0, depthStore = 0;
    if (RenderSurfaceBase* surface = depth.surface)
    {
        depthLoad = surface->loadAction;
        depthStore = surface->storeAction;
        surface->loadAction = surface->storeAction = 0;
    }
    // The unclamped count can be passed on because the callee applies the same limit, so it reads
    // no further than these local arrays reach.
    SetRenderTargetFromBuffers(colorCount, colors, depth, mipLevel, face, depthSlice, load, store, depthLoad, depthStore);
}

void SetRenderTargetFromBuffers(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth, int mipLevel,
                                CubemapFace face, int depthSlice, const int* colorLoad, const int* colorStore, int depthLoad,
                                int depthStore)
{
    // Without render-to-texture support the count drops to 0, which leads to the back buffer
    // branch below.
    const bool supported = GetGraphicsCapabilities().hasRenderToTexture;
    const int n = supported ? std::clamp(colorCount, 0, int(kMaxSupportedRenderTargets)) : 0;
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};
    for (int i = 0; i < n; ++i)
        textures[i] = PPtr<RenderTexture>::FromInstanceID(colors[i].renderTextureInstanceID).Dereference();
    // Only the first colour buffer decides between texture and screen. On this path the depth
    // buffer, mip level, face, slice and actions are all ignored.
    if (n == 0 || textures[0] == nullptr || colors[0].surface == nullptr || colors[0].surface->backBuffer)
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        return;
    }
    GfxRenderTargetSetup setup;
    // Clears the slots past the last colour buffer, which the loop below does not write.
    std::memset(&setup, 0, sizeof(setup));
    for (int i = 0; i < n; ++i)
    {
        setup.color[i] = colors[i].surface;
        setup.colorLoadActions[i] = uint8_t(colorLoad ? colorLoad[i] : 0);
        setup.colorStoreActions[i] = uint8_t(colorStore ? colorStore[i] : 0);
    }
    setup.depth = depth.surface;
    setup.colorCount = n;
    // The mip level is held to the surface's levels, as RenderTexture::SetActive holds it (a
    // script's -1 became a negative shift of the surface's size).
    const RenderSurfaceBase* first = setup.color[0];
    const int levels = first->backBuffer ? 1 : CalculateMipMapCount3D(first->width, first->height, 1);
    // With 9 levels, a request for 20 becomes 8 and -1 becomes 0. The inner max keeps the upper
    // bound from falling below 0, since std::clamp is undefined when its bounds are reversed.
    setup.mipLevel = std::clamp(mipLevel, 0, std::max(levels - 1, 0));
    setup.cubemapFace = face;
    setup.depthSlice = depthSlice;
    setup.depthLoadAction = uint8_t(depthLoad);
    setup.depthStoreAction = uint8_t(depthStore);
    RenderTexture::SetActive(setup, textures, 0);
}
