/*
 * Keeps one billboard's size, polygon and picture rectangles in a counted block, and tells linked
 * renderers when its bounds change or it goes away. The setters first give the asset a block of
 * its own, so a reader that acquired the earlier block keeps seeing unchanged values. Messages
 * travel along m_Users, so cleanup has to announce the deletion before it empties that list.
 */
#include "Renderers/BillboardAsset.h"

#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

#include <new>

IMPLEMENT_OBJECT_CLASS(BillboardAsset, "BillboardAsset", false, true)

BillboardData::BillboardData(MemLabelIdentifier label)
    : m_RefCount(1), m_Label(label), width(0.0f), height(0.0f), bottom(0.0f), imageTexCoords(label), vertices(label), indices(label)
{
}

BillboardData::BillboardData(const BillboardData& other)
    : m_RefCount(1), m_Label(other.m_Label), width(other.width), height(other.height), bottom(other.bottom), imageTexCoords(other.m_Label),
      vertices(other.m_Label), indices(other.m_Label)
{
    imageTexCoords.assign(other.imageTexCoords.begin(), other.imageTexCoords.end());
    vertices.assign(other.vertices.begin(), other.vertices.end());
    indices.assign(other.indices.begin(), other.indices.end());
}

BillboardData* BillboardData::Create(MemLabelIdentifier label)
{
    void* memory = QORVA_MALLOC_ALIGNED(label, sizeof(BillboardData), alignof(BillboardData));
    return new (memory) BillboardData(label);
}

// The thread that takes the count from 1 to 0 frees the block; acquire-release order lets it see
// the other holders' finished work first.
void BillboardData::Release() const
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first because m_Label lies inside the object destroyed before the free.
        const MemLabelIdentifier label = m_Label;
        BillboardData* self = const_cast<BillboardData*>(this);
        self->~BillboardData();
        QORVA_FREE(label, self);
    }
}

BillboardAsset::BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Data(BillboardData::Create(label))
{
}

BillboardAsset::~BillboardAsset()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

void BillboardAsset::Reset()
{
    Super::Reset();
    MakeDataUnique();
    m_Data->width = m_Data->height = m_Data->bottom = 0.0f;
    m_Data->imageTexCoords.clear();
    m_Data->vertices.clear();
    m_Data->indices.clear();
    m_Material = PPtr<Material>();
}

// Afterwards m_Data has a count of 1 and may be written. From a count of 3, the asset's reference
// moves to a fresh copy and the other two holders keep the old block at 2.
void BillboardAsset::MakeDataUnique()
{
    if (m_Data->GetRefCount() == 1)
        return;
    void* memory = QORVA_MALLOC_ALIGNED(m_Data->GetLabel(), sizeof(BillboardData), alignof(BillboardData));
    BillboardData* copy = new (memory) BillboardData(*m_Data);
    m_Data->Release();
    m_Data = copy;
}

void BillboardAsset::NotifyUsers(const MessageIdentifier& message)
{
    ListNode<Object>* node = m_Users.First();
    while (node != m_Users.End())
    {
        // Read before the message goes out, so a handler that unlinks its own node does not break
        // the walk.
        ListNode<Object>* next = node->GetNext();
        if (Object* user = node->GetData())
        {
            MessageData data = MessageData::Pointer(kClassIDBillboardAsset, this);
            SendMessageToObject(*user, message, data);
        }
        node = next;
    }
}

void BillboardAsset::SetWidth(float width)
{
    if (width == m_Data->width)
        return;
    MakeDataUnique();
    m_Data->width = width;
    NotifyUsers(kDidModifyBillboardBounds);
}

void BillboardAsset::SetHeight(float height)
{
    if (height == m_Data->height)
        return;
    MakeDataUnique();
    m_Data->height = height;
    NotifyUsers(kDidModifyBillboardBounds);
}

void BillboardAsset::SetBottom(float bottom)
{
    if (bottom == m_Data->bottom)
        return;
    MakeDataUnique();
    m_Data->bottom = bottom;
    NotifyUsers(kDidModifyBillboardBounds);
}

bool BillboardAsset::SetGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount, const Vector4f* images,
                                 int imageCount)
{
    // Checked before anything is written, so a refused call leaves the asset as it was. With 4
    // vertices, index 3 passes and 4 fails.
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return false;
    MakeDataUnique();
    m_Data->vertices.assign(vertices, vertices + vertexCount);
    m_Data->indices.assign(indices, indices + indexCount);
    m_Data->imageTexCoords.assign(images, images + imageCount);
    return true;
}

void BillboardAsset::CheckLoadedIndices()
{
    const size_t vertexCount = m_Data->vertices.size();
    for (uint16_t index : m_Data->indices)
        if (index >= vertexCount)
        {
            ErrorStringObject("BillboardAsset: an index names a vertex the polygon does not have; the polygon is not drawn.", this);
            m_Data->indices.clear();
            return;
        }
}

// Width 4, height 10 and bottom -1 give centre y 4 and half sizes 2, 5, 2, so y runs from -1 to 9.
// Width also serves as depth, since the polygon can turn about the vertical axis.
AABB BillboardAsset::GetBounds() const
{
    const BillboardData& d = *m_Data;
    return AABB(Vector3f(0.0f, d.bottom + d.height * 0.5f, 0.0f), Vector3f(d.width * 0.5f, d.height * 0.5f, d.width * 0.5f));
}

void BillboardAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    NotifyUsers(kDidModifyBillboardBounds);
}

void BillboardAsset::MainThreadCleanup()
{
    NotifyUsers(kDidDeleteBillboard);
    // Comes after the message because NotifyUsers needs these links to find its receivers.
    while (!m_Users.empty())
        m_Users.First()->RemoveFromList();
    Super::MainThreadCleanup();
}
