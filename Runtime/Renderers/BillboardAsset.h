#pragma once
// BillboardAsset (class id 226): a flat, camera-facing stand-in for a detailed object: one cut-out
// polygon, the rectangles of the object's pictures (taken around its vertical axis) in a texture
// atlas, a size and a material. The polygon and rectangles live in a reference-counted block that
// render nodes and drawing jobs share (copy-on-write when the asset changes).

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/AABB.h"
#include "Math/Vector2.h"
#include "Math/Vector4.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Shaders/Materials/Material.h"

#include <atomic>
#include <cstdint>

class BillboardData
{
public:
    explicit BillboardData(MemLabelIdentifier label);
    BillboardData(const BillboardData& other);
    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block at the last reference.
    void Release() const;
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelIdentifier GetLabel() const { return m_Label; }
    static BillboardData* Create(MemLabelIdentifier label);

private:
    mutable std::atomic<int32_t> m_RefCount;
    MemLabelIdentifier m_Label;

public:
    float width;
    float height;
    float bottom;
    dynamic_array<Vector4f> imageTexCoords;  // negative z and w: the picture is stored rotated
    dynamic_array<Vector2f> vertices;        // polygon corners, 0..1 in both axes
    dynamic_array<uint16_t> indices;         // three per triangle
};

class BillboardAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(BillboardAsset, NamedObject)
public:
    BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardAsset() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    const BillboardData& GetData() const { return *m_Data; }
    // A reference the caller releases.
    const BillboardData* AcquireData() const
    {
        m_Data->AddRef();
        return m_Data;
    }
    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    int GetImageCount() const { return static_cast<int>(m_Data->imageTexCoords.size()); }
    int GetVertexCount() const { return static_cast<int>(m_Data->vertices.size()); }
    int GetIndexCount() const { return static_cast<int>(m_Data->indices.size()); }
    void SetWidth(float width);
    void SetHeight(float height);
    void SetBottom(float bottom);
    // The polygon, pictures and indices at once (indices past the vertices are refused).
    bool SetGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount, const Vector4f* images,
                     int imageCount);
    PPtr<Material> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<Material> material) { m_Material = material; }
    AABB GetBounds() const;

    List<Object>& GetUsers() { return m_Users; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void MakeDataUnique();
    void NotifyUsers(const MessageIdentifier& message);
    // Drops a stored polygon whose indices name vertices it does not have.
    void CheckLoadedIndices();

    BillboardData* m_Data;
    PPtr<Material> m_Material;
    List<Object> m_Users;
};

template<class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsReading())
        MakeDataUnique();
    transfer.Transfer(m_Data->width, "width");
    transfer.Transfer(m_Data->bottom, "bottom");
    transfer.Transfer(m_Data->height, "height");
    transfer.Transfer(m_Data->imageTexCoords, "imageTexCoords");
    transfer.Transfer(m_Data->vertices, "vertices");
    transfer.Transfer(m_Data->indices, "indices");
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Older files flag the pictures stored rotated: their rectangles get negative z and w.
        dynamic_array<uint8_t> rotated(kMemTempAlloc);
        transfer.Transfer(rotated, "rotated");
        for (size_t i = 0; i < rotated.size() && i < m_Data->imageTexCoords.size(); ++i)
            if (rotated[i] != 0)
            {
                m_Data->imageTexCoords[i].z = -m_Data->imageTexCoords[i].z;
                m_Data->imageTexCoords[i].w = -m_Data->imageTexCoords[i].w;
            }
    }
    transfer.Align();
    transfer.Transfer(m_Material, "material");
    if (transfer.IsReading())
        CheckLoadedIndices();
}
