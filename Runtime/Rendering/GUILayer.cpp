/*
 * Draws and hit-tests screen-space GUI elements for the camera that shares a game object with the
 * GUILayer. Elements queue their instance IDs as additions or removals in one global registry, and
 * RenderGUILayer applies that queue before it resolves the IDs, sorts by local z and draws what
 * the camera's culling mask lets through. HitTest walks the same registry but doesn't apply the
 * queue, so it sees the elements as of the last applied changes. A GUITexture turns its transform
 * into a pixel rectangle and draws it as a nine-part mesh, using a property sheet of its own that
 * is rebuilt when the texture changes size. The registry exists between GUILayer::InitializeClass
 * and CleanupClass, and code that touches it checks for null.
 */
#include "Rendering/GUILayer.h"

#include "Foundation/Containers/MemoryPool.h"
#include "GfxDevice/DynamicVBO.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/MeshVertexFormat.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Materials/Material.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Input/ScreenManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

IMPLEMENT_OBJECT_CLASS(GUIElement, "GUIElement", true, false)
IMPLEMENT_OBJECT_CLASS(GUILayer, "GUILayer", false, false)
IMPLEMENT_OBJECT_CLASS(GUITexture, "GUITexture", false, false)

namespace
{
// The registry's tree nodes come from one block pool ("mempoolalloc", 32 KiB bubbles), made on
// first use and destroyed with the other static pools at exit.
MemoryPool& RegistryNodePool(size_t nodeSize)
{
    static MemoryPool* pool = nullptr;
    // The first call fixes the block size and later values of nodeSize are ignored, so single
    // allocations must all be of one node type. The registry's set is the one container here that
    // uses the pool.
    if (pool == nullptr)
    {
        pool = QORVA_NEW(MemoryPool, kMemPoolAlloc)(false, "mempoolalloc", int(nodeSize), 0x8000, kMemPoolAlloc);
        pool->SetAllocateMemoryAutomatically(true);
        MemoryPool::RegisterStaticMemoryPool(pool);
    }
    return *pool;
}

// Single objects, which is how std::set asks for its nodes, come from the pool; larger counts go
// to the general heap. deallocate has to split on the same n == 1 test, or memory would be
// returned to the wrong place.
template<class T>
struct RegistryNodeAllocator
{
    typedef T value_type;
    RegistryNodeAllocator() = default;
    // std::set rebinds the allocator to its own node type, which needs this conversion; there is
    // no state to carry over.
    template<class U>
    RegistryNodeAllocator(const RegistryNodeAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        if (n == 1)
            return static_cast<T*>(RegistryNodePool(sizeof(T)).Allocate(sizeof(T)));
        return static_cast<T*>(QORVA_MALLOC(kMemPoolAlloc, n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n == 1)
            RegistryNodePool(sizeof(T)).Deallocate(p);
        else
            QORVA_FREE(kMemPoolAlloc, p);
    }
    // Every instance draws on the same pool and heap, so memory from one may be freed through
    // another, which is what equality promises to the container.
    template<class U>
    bool operator==(const RegistryNodeAllocator<U>&) const
    {
        return true;
    }
    template<class U>
    bool operator!=(const RegistryNodeAllocator<U>&) const
    {
        return false;
    }
};

GUIElementRegistry* gRegistry = nullptr;

Camera* CameraOf(const Qorva::Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->QueryComponentExactTypeImplementation(kClassIDCamera)) : nullptr;
}

// Depth is the local z, not the world z, so a parent's position doesn't affect the order. An
// element without a transform counts as 0.
float LocalZOf(const Qorva::Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

bool OnLayerOf(const Qorva::Component& component, uint32_t mask)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr && (mask & (1u << gameObject->GetLayer())) != 0;
}

// The registry holds IDs rather than pointers, so an ID may no longer lead to an object. Such an
// ID gives null, as does an object of another class, which is what makes the cast valid.
GUIElement* ElementOf(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFrom(kClassIDGUIElement) ? static_cast<GUIElement*>(object) : nullptr;
}

// The channels a GUIVertex supplies: position, colour and one texture coordinate. Both the vertex
// format and the draw call in DrawSlicedMesh use this mask, so it must match the vertex layout.
enum
{
    kGUIVertexChannelMask = (1 << kShaderChannelVertex) | (1 << kShaderChannelColor) | (1 << kShaderChannelTexCoord0),
};
}  // namespace

struct GUIElementRegistry::Set
{
    // Ordered by ID and free of duplicates, so walks are repeatable and adding an element twice
    // has no further effect.
    std::set<int32_t, std::less<int32_t>, RegistryNodeAllocator<int32_t> > ids;
};

GUIElementRegistry::GUIElementRegistry() : m_Set(new Set()) {}
GUIElementRegistry::~GUIElementRegistry() { delete m_Set; }

// Changes are replayed in the order they are stored, so the last one for an ID decides: add then
// remove leaves it out, remove then add keeps it. Removing an absent ID does nothing.
void GUIElementRegistry::ApplyPendingChanges()
{
    for (const Change& change : m_Pending)
    {
        if (change.kind == kAdd)
            m_Set->ids.insert(change.instanceID);
        else
            m_Set->ids.erase(change.instanceID);
    }
    m_Pending.clear();
}

// Returns a copy, so changes to the registry don't disturb a caller that is looping over the IDs.
// Pending changes are not included.
std::vector<int32_t> GUIElementRegistry::GetIDs() const { return std::vector<int32_t>(m_Set->ids.begin(), m_Set->ids.end()); }
size_t GUIElementRegistry::GetCount() const { return m_Set->ids.size(); }
bool GUIElementRegistry::Contains(int32_t instanceID) const { return m_Set->ids.count(instanceID) != 0; }

GUIElementRegistry* GetGUIElementRegistryPtr() { return gRegistry; }

// ---- GUIElement ----

void GUIElement::AddToManager()
{
    // Only queued, so an element being enabled or destroyed never alters the set itself; the
    // change shows once ApplyPendingChanges runs.
    if (gRegistry != nullptr)
        gRegistry->QueueChange(GUIElementRegistry::kAdd, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (gRegistry != nullptr)
        gRegistry->QueueChange(GUIElementRegistry::kRemove, GetInstanceID());
}

// The lower edges belong to the rectangle and the upper ones don't, so of two rectangles sharing
// an edge only one takes a point on it. With x = 10 and width = 5, 10 hits and 15 misses; a width
// or height of zero or less can't be hit.
bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    // Written so that a NaN on either side fails every comparison.
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

// ---- GUILayer ----

void GUILayer::InitializeClass()
{
    if (gRegistry == nullptr)
        gRegistry = new GUIElementRegistry();
}

void GUILayer::CleanupClass()
{
    delete gRegistry;
    // Cleared so that elements removed after this point skip the queue instead of using a deleted
    // registry.
    gRegistry = nullptr;
}

void GUILayer::RenderGUILayer()
{
    if (gRegistry == nullptr)
        return;
    // Must come before the count check: with an empty set and a first element still queued, the
    // early return would leave that element undrawn and the queue unapplied.
    gRegistry->ApplyPendingChanges();
    if (gRegistry->GetCount() == 0)
        return;
    std::vector<GUIElement*> elements;
    for (int32_t id : gRegistry->GetIDs())
        if (GUIElement* element = ElementOf(id))
            elements.push_back(element);
    // Ascending z puts higher elements later and so on top, in line with HitTest, which prefers
    // the highest z. std::sort isn't stable, so elements with equal z have no guaranteed order.
    std::sort(elements.begin(), elements.end(),
              [](const GUIElement* a, const GUIElement* b) { return LocalZOf(*a) < LocalZOf(*b); });
    Camera* camera = CameraOf(*this);
    if (camera == nullptr)
        return;
    const uint32_t mask = camera->GetCullingMask();
    const Rectf cameraRect = camera->GetCameraRect(true);
    // GUI textures are drawn as they are stored, without the linear-to-sRGB write.
    GfxDevice* device = GetGfxDevice();
    const bool sRGBWrite = device != nullptr && device->GetSRGBWrite();
    if (device != nullptr)
        device->SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if (OnLayerOf(*element, mask))
            element->RenderGUIElement(cameraRect);
    // Puts back the state read before the loop, so later rendering isn't left with sRGB writes
    // turned off.
    if (device != nullptr)
        device->SetSRGBWrite(sRGBWrite);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    Camera* camera = CameraOf(*this);
    if (camera == nullptr || gRegistry == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    // Phrased as a negated range check so that NaN coordinates are rejected along with points
    // outside the view.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera->GetCameraRect(true);
    ScreenManager* screen = GetScreenManager();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    const Vector2f point(viewport.x * width, viewport.y * height);
    // Clears the bit of layer 2, so elements on that layer are still drawn by RenderGUILayer but
    // can't be hit.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int32_t id : gRegistry->GetIDs())
    {
        GUIElement* element = ElementOf(id);
        if (element == nullptr || !OnLayerOf(*element, mask) || !element->HitTest(point, cameraRect))
            continue;
        const float z = LocalZOf(*element);
        // IDs come in ascending order and the comparison is strict, so among hits with equal z the
        // lowest ID wins. The null test lets the first hit in even when its z is minus infinity.
        if (z > bestZ || best == nullptr)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

// ---- GUITexture ----

GUITexture::GUITexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_Color(0.5f, 0.5f, 0.5f, 0.5f), m_PixelInset(0, 0, 0, 0), m_CachedLimit(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    if (m_Sheet != nullptr)
        m_Sheet->Release();
}

void GUITexture::CleanupClass() { ForgetGUITextureMaterial(); }

void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0, 0, 0, 0);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (Texture* texture = GetTexture())
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedLimit = TextureLimitOf(*texture);
    }
    RebuildPropertySheet();
}

// The global limit counts only for textures with mipmaps. Reporting 0 for the rest keeps a change
// of that limit from rebuilding their sheets in RenderGUIElement.
int GUITexture::TextureLimitOf(const Texture& texture) { return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0; }

// With null the old sheet stays in place, since RebuildPropertySheet returns early; nothing is
// drawn from it because the draw path stops at a missing texture.
void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    if (texture != nullptr)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedLimit = TextureLimitOf(*texture);
    }
    else
        m_CachedLimit = Texture::GetMasterTextureLimit();
    RebuildPropertySheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    RebuildPropertySheet();
}

// Position and scale are fractions of the camera rectangle, and the inset adds pixels. For p.x =
// 0.5, s.x = 0.2, a width of 800 and an inset of x = -10, width = 20, the left edge is 0.4 * 800 -
// 10 = 310, the right edge is 0.6 * 800 - 10 + 20 = 490 and the width is 180. A scale of 0 leaves
// just the inset's size.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    const float w = cameraRect.width, h = cameraRect.height;
    Rectf r;
    r.x = (p.x - s.x * 0.5f) * w + m_PixelInset.x;
    r.width = (p.x + s.x * 0.5f) * w + m_PixelInset.x + m_PixelInset.width - r.x;
    r.y = (p.y - s.y * 0.5f) * h + m_PixelInset.y;
    r.height = (p.y + s.y * 0.5f) * h + m_PixelInset.y + m_PixelInset.height - r.y;
    return r;
}

// A new sheet copied from the default GUI material's properties, with the texture and the
// "_ST" scale its cached size asks for.
void GUITexture::RebuildPropertySheet()
{
    Material* material = GetGUITextureMaterial();
    Texture* texture = GetTexture();
    if (texture == nullptr || material == nullptr)
        return;
    // m_Sheet holds one reference, given up here before the pointer is replaced and otherwise in
    // the destructor. The checks above come first, so a failed rebuild keeps the old sheet.
    if (m_Sheet != nullptr)
        m_Sheet->Release();
    m_Sheet = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader, material->GetProperties());
    SetGUIMainTexture(*m_Sheet, texture);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect)
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    const int limit = TextureLimitOf(*texture);
    // A texture can change size, or the global limit can move, without SetTexture being called, so
    // the cached values are compared at each draw.
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight || limit != m_CachedLimit ||
        m_Sheet == nullptr)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedLimit = limit;
        RebuildPropertySheet();
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    DeviceMatrixScope scope(*device);
    // The projection starts at (0, 0) because GetScreenRect uses only the camera rectangle's size,
    // not its position.
    SetupPixelOrthoProjection(Rectf(0, 0, cameraRect.width, cameraRect.height), *device, true, false);
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    DrawSlicedMesh(GetScreenRect(cameraRect));
}

// Writes a 4 x 4 grid of vertices, rows from bottom to top, and two triangles for each of its nine
// cells. The caller must provide room for 16 vertices and 54 indices.
void BuildGUITextureMesh(const Rectf& rect, int textureWidth, int textureHeight, const Rectf& source, int left, int right, int top,
                         int bottom, const ColorRGBA32& color, GUIVertex* vertices, uint16_t* indices)
{
    // Rounds halves upwards (2.5 to 3, -2.5 to -2), placing the outer edges on whole pixels.
    auto round = [](float value) { return float(std::floor(value + 0.5f)); };
    const float x0 = round(rect.x), x1 = round(rect.x + rect.width), y0 = round(rect.y), y1 = round(rect.y + rect.height);
    const float tw = float(textureWidth), th = float(textureHeight);
    const float uLo = source.x, vLo = source.y, uHi = source.x + source.width, vHi = source.y + source.height;
    // A border covers as many pixels on screen as it has texels in the texture, so corners keep
    // their size while the middle stretches. For x from 0 to 100, borders of 10 and a 40-texel
    // width, xs is 0, 10, 90, 100 and us is 0, 0.25, 0.75, 1.
    const float xs[4] = {x0, x0 + float(left), x1 - float(right), x1};
    const float us[4] = {uLo, uLo + float(left) / tw, uHi - float(right) / tw, uHi};
    const float ys[4] = {y0, y0 + float(bottom), y1 - float(top), y1};
    const float vs[4] = {vLo, vLo + float(bottom) / th, vHi - float(top) / th, vHi};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            vertices[4 * row + column] = {xs[column], ys[row], 0, color, us[column], vs[row]};
    int i = 0;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            // A cell's corners are a, a + 1 and, one row up, a + 4 and a + 5. Row 1, column 2
            // gives a = 6 and the triangles 6, 10, 7 and 7, 10, 11.
            const uint16_t a = uint16_t(4 * row + column);
            const uint16_t cell[6] = {a, uint16_t(a + 4), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 4), uint16_t(a + 5)};
            for (uint16_t index : cell)
                indices[i++] = index;
        }
}

void GUITexture::DrawSlicedMesh(const Rectf& rect)
{
    Material* material = GetGUITextureMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Texture* texture = GetTexture();
    GfxDevice* device = GetGfxDevice();
    if (shader == nullptr || texture == nullptr || device == nullptr || m_Sheet == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    ColorRGBA32 color;
    color.FromColorRGBAf(m_Color);
    // The vertex colour is written as raw bytes, so red and blue trade places on devices that
    // expect the other order.
    if (GetGraphicsCapabilities().needsToSwizzleVertexColors)
        std::swap(color.r, color.b);
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(GUIVertex), 16, 54, kPrimitiveTriangles, &chunk))
        return;
    BuildGUITextureMesh(rect, texture->GetDataWidth(), texture->GetDataHeight(), Rectf(0, 0, 1, 1), m_LeftBorder, m_RightBorder,
                        m_TopBorder, m_BottomBorder, color, static_cast<GUIVertex*>(chunk.vertexPointer),
                        static_cast<uint16_t*>(chunk.indexPointer));
    // Released once filled and before the subshader check, so the early return below can't leave
    // the chunk held. The counts match what BuildGUITextureMesh wrote.
    vbo.ReleaseChunk(chunk, 16, 54);
    const MeshVertexFormat* format = static_cast<const MeshVertexFormat*>(ResolveMeshVertexFormat(kGUIVertexChannelMask));
    const Tinctor::RuntimeShader& runtime = *shader->GetRuntimeShader();
    const int subShaderIndex = shader->GetActiveSubShaderIndex();
    if (subShaderIndex < 0 || size_t(subShaderIndex) >= runtime.subShaders.size())
        return;
    const Tinctor::SubShader& subShader = *runtime.subShaders[size_t(subShaderIndex)];
    // The same chunk is drawn once for each pass; a pass that yields no channels is skipped
    // without stopping the others.
    for (Tinctor::Pass* pass : subShader.passes)
    {
        const ChannelAssigns* channels = pass->ApplyPass(0, m_Sheet, GetDefaultPassContext());
        if (channels == nullptr)
            continue;
        // Limited to channels that the pass reads and GUIVertex also supplies.
        VertexDeclaration* declaration =
            format != nullptr
                ? const_cast<MeshVertexFormat*>(format)->GetVertexDeclaration(channels->sourceMask & kGUIVertexChannelMask, nullptr)
                : nullptr;
        vbo.DrawChunk(chunk, *channels, kGUIVertexChannelMask, declaration, nullptr, 0);
    }
}

// ---- Registration ----

namespace
{
void RegisterGUIElementEntry()
{
    GUIElement::RegisterClassA();
    RegisterTransferRedirects<GUIElement>();
}
void RegisterGUILayerEntry()
{
    GUILayer::RegisterClassA();
    RegisterTransferRedirects<GUILayer>();
}
void RegisterGUITextureEntry()
{
    GUITexture::RegisterClassA();
    RegisterTransferRedirects<GUITexture>();
}
}  // namespace

// Only GUILayer has an initialize callback, which creates the registry that all elements share;
// its cleanup callback deletes it.
void RegisterGUILayerClasses()
{
    RegisterInitializeClassCallback(kClassIDGUIElement, RegisterGUIElementEntry, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDGUILayer, RegisterGUILayerEntry, GUILayer::InitializeClass, nullptr, GUILayer::CleanupClass);
    RegisterInitializeClassCallback(kClassIDGUITexture, RegisterGUITextureEntry, nullptr, nullptr, GUITexture::CleanupClass);
}
