#pragma once
// Tree (class id 193): the component tree prefabs carry on the game objects of their renderers. It
// names the SpeedTree wind asset that drives the tree. The terrain's tree renderer reads it from a
// LOD-group prefab; a tree standing in the scene as an ordinary game object fills its renderer's
// wind shader properties itself each time the renderer is about to be drawn.

#include "Objects/GameObjects/GameObject.h"
#include "Serialization/TransferPPtr.h"
#include "Terrain/SpeedTreeWindManager.h"

class Material;
class Renderer;
class SpeedTreeWindAsset;

class Tree : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(Tree, Qorva::Component)
public:
    Tree(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Tree() override;

    static void InitializeClass();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t CalculateSupportedMessages() override { return 16; }
    void WillDestroyComponent() override;

    PPtr<SpeedTreeWindAsset> GetSpeedTreeWindAsset() const { return m_SpeedTreeWindAsset; }
    void SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset> asset) { m_SpeedTreeWindAsset = asset; }
    // True when the wind asset reference resolves to a live object.
    bool HasSpeedTreeWind() const;

    // The message handler's work: wind properties for the renderer about to be drawn.
    void OnWillRenderObject();
    // The SpeedTree path; true when the wind is enabled on the master renderer's sheet.
    bool SetupWind(SpeedTreeWindAsset& asset);

    float GetLastWindUpdateTime() const { return m_LastWindUpdateTime; }
    const SpeedTreeLocalWind* GetLocalWind() const { return m_LocalWind; }
    const SpeedTreeWindInstance& GetWindInstance() const { return m_WindInstance; }

private:
    static void HandleWillRenderObject(void* receiver, int messageIndex, MessageData& data);

    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;
    float m_LastWindUpdateTime = -1.0f;
    SpeedTreeLocalWind* m_LocalWind = nullptr;
    SpeedTreeWindInstance m_WindInstance;
};

template<class TransferFunction>
void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SpeedTreeWindAsset, "m_SpeedTreeWindAsset");
}

// Whether a renderer's first material turns the SpeedTree wind on ("_WindQuality" saved and not 0).
bool MaterialHasWindQuality(const Renderer& renderer);
bool MaterialHasWindQuality(const Material* material);
// The first value of a wind sheet ("_WindEnabled"); 0 when the sheet has none.
float GetWindEnabledValue(const ShaderPropertySheet& sheet);

void RegisterTreeClass();
