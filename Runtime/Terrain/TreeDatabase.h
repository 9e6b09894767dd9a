#pragma once
// The trees placed on a terrain: the tree prototypes (prefab, wind bend) and the placed instances
// (normalized position, scale, rotation, tints, prototype index). They are stored inside the detail
// database's record, between its grass wind values and its preloaded atlas textures.

#include "Foundation/Memory/StlAllocator.h"
#include "Math/Color.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferPPtr.h"

#include <cstdint>
#include <vector>

// One placed tree; 40 bytes in memory, 36 stored (the camera distance is the renderer's scratch).
struct TreeInstance
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    ColorRGBA32 lightmapColor = ColorRGBA32(255, 255, 255, 255);
    int32_t index = 0;
    float temporaryDistance = 0.0f;

    static const char* GetTypeString() { return "TreeInstance"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position");
        transfer.Transfer(widthScale, "widthScale");
        transfer.Transfer(heightScale, "heightScale");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(color, "color");
        transfer.Transfer(lightmapColor, "lightmapColor");
        transfer.Transfer(index, "index");
    }
};
static_assert(sizeof(TreeInstance) == 40, "the scripting interface copies tree instances as 40-byte records");

struct TreePrototype
{
    PPtr<GameObject> prefab;
    float bendFactor = 1.0f;

    static const char* GetTypeString() { return "TreePrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(prefab, "prefab");
        transfer.Transfer(bendFactor, "bendFactor");
    }
};

class Material;
class TerrainData;

enum TreePrototypeKind
{
    kTreeKindNone = 0,  // unusable: its instances are not drawn
    kTreeKindMesh = 1,
    kTreeKindLODGroup = 2
};

class TreeDatabase
{
public:
    template<class T>
    using Array = std::vector<T, stl_allocator<T, kMemTerrain> >;

    // What the renderer draws a prototype with, derived from its prefab.
    struct Prototype
    {
        int prefab = 0;
        TreePrototypeKind kind = kTreeKindNone;
        int lodGroup = 0;
        int billboardRenderer = 0;
        int mesh = 0;
        Vector3f center = Vector3f(0, 0, 0);   // local bounds, multiplied by the scale
        Vector3f extents = Vector3f(0, 0, 0);
        Vector3f scale = Vector3f(1, 1, 1);
        Array<float> halfOverCutoff;
        Array<Material*> materials;            // owned copies the mesh trees draw with
        Array<ColorRGBAf> colors;
        Array<Material*> billboardMaterials;   // owned copies on the "BillboardShader" dependency
        float treeHeight = 1.0f;
        float treeVisibleHeight = 1.0f;
        float treeWidth = 1.0f;
        float treeAspectRatio = 1.0f;
        float bendFactor = 0.0f;

        void Set(GameObject& prefab, float bendFactor, bool ignoreScale);
        // Copies of material i (and its billboard copy); false when its shader has no billboard form.
        bool SetupBillboardMaterial(int i, Material* material);
        void DestroyMaterials();
        // The local-to-world matrix of an instance standing at worldPosition.
        void GetInstanceMatrix(Matrix4x4f& out, const Vector3f& worldPosition, const TreeInstance& instance, bool noRotation) const;
    };

    explicit TreeDatabase(TerrainData* owner = nullptr) : m_Owner(owner) {}
    ~TreeDatabase() { Cleanup(); }
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    Array<TreeInstance>& GetInstances() { return m_TreeInstances; }
    const Array<TreeInstance>& GetInstances() const { return m_TreeInstances; }
    Array<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    const Array<TreePrototype>& GetTreePrototypes() const { return m_TreePrototypes; }
    const Array<Prototype>& GetPrototypes() const { return m_Prototypes; }
    TerrainData* GetTerrainData() const { return m_Owner; }
    bool GetUpgradeFlag() const { return m_NeedUpgradeScaledPrototypes; }
    void SetNeedUpgradeScaledTreePrototypes(bool need) { m_NeedUpgradeScaledPrototypes = need; }
    // True when the upgrade is pending and some live prefab is scaled.
    bool NeedUpgradeScaledTreePrototypes() const;

    // Positions clamped into 0..1 (NaN stays) and instances naming a missing prototype removed, with
    // "Tree removed: invalid prototype %d" once per index, ascending.
    void ValidateTrees(const Object* context);
    void ValidateTrees();
    bool AddTree(const TreeInstance& instance);
    int RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    void SetTreeInstance(int index, const TreeInstance& instance);
    void RecalculateTreePositions();
    void UpdateTreeInstances();
    void SetTreePrototypes(const TreePrototype* prototypes, size_t count);
    void RefreshPrototypes();
    void RemoveTreePrototype(int index);
    void Cleanup();

    // The two stored arrays, in the detail database's record.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_TreeInstances, "m_TreeInstances");
        transfer.Transfer(m_TreePrototypes, "m_TreePrototypes");
    }

private:
    void PlaceOnTerrain(TreeInstance& instance) const;
    void Notify(int flags) const;

    TerrainData* m_Owner;
    Array<TreePrototype> m_TreePrototypes;
    Array<TreeInstance> m_TreeInstances;
    Array<Prototype> m_Prototypes;
    bool m_NeedUpgradeScaledPrototypes = false;
};
