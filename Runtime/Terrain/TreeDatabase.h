#pragma once
// The trees placed on a terrain: the tree prototypes (prefab, wind bend) and the placed instances
// (normalized position, scale, rotation, tints, prototype index). They are stored inside the detail
// database's record, between its grass wind values and its preloaded atlas textures.

#include "Foundation/Memory/StlAllocator.h"
#include "Math/Color.h"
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

class TreeDatabase
{
public:
    template<class T>
    using Array = std::vector<T, stl_allocator<T, kMemTerrain> >;

    Array<TreeInstance>& GetInstances() { return m_TreeInstances; }
    Array<TreePrototype>& GetTreePrototypes() { return m_TreePrototypes; }
    bool NeedUpgradeScaledTreePrototypes() const { return m_NeedUpgradeScaledPrototypes; }
    void SetNeedUpgradeScaledTreePrototypes(bool need) { m_NeedUpgradeScaledPrototypes = need; }

    // Positions clamped into 0..1 (NaN stays) and instances naming a missing prototype removed, with
    // "Tree removed: invalid prototype %d" once per index, ascending.
    void ValidateTrees(const Object* context);

    // The two stored arrays, in the detail database's record.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_TreeInstances, "m_TreeInstances");
        transfer.Transfer(m_TreePrototypes, "m_TreePrototypes");
    }

private:
    Array<TreePrototype> m_TreePrototypes;
    Array<TreeInstance> m_TreeInstances;
    bool m_NeedUpgradeScaledPrototypes = false;
};
