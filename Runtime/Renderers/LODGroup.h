#pragma once
// LODGroup (class id 205): up to eight levels of detail of one object, each a set of renderers and
// the screen-relative height below which the next level takes over. A registered group has a
// record in the LOD group manager; its renderers carry the group's record index and their level
// bits in their scene nodes, so that culling shows only the levels the manager selects.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector3.h"
#include "Objects/GameObjects/GameObject.h"
#include "Renderers/Renderer.h"
#include "Serialization/TransferPPtr.h"

#include <vector>

enum LODFadeMode
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    kLODFadeModePercentage = 2
};

struct LODRenderer
{
    PPtr<Renderer> renderer;

    static const char* GetTypeString() { return "LODRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

struct LOD
{
    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f;
    std::vector<LODRenderer> renderers;

    static const char* GetTypeString() { return "LOD"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

// The level layout of version 1 data (the fade mode lived in every level).
struct LODStruct50
{
    float screenRelativeHeight = 0.0f;
    int fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    std::vector<LODRenderer> renderers;

    static const char* GetTypeString() { return "LODStruct50"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

class LODGroup : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(LODGroup, Qorva::Component)
public:
    LODGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LODGroup() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;
    void MainThreadCleanup() override;

    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    int GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate);
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    const std::vector<LOD>& GetLODs() const { return m_LODs; }
    void SetLODs(const std::vector<LOD>& lods);
    int GetLODCount() const { return (int)m_LODs.size(); }
    const LOD& GetLOD(int index) const { return m_LODs[index]; }

    // Forces one level (a negative index ends forcing).
    void ForceLOD(int index);
    // The reference point and size from the bounds of every level's renderers.
    void RecalculateBounds();

    // The group's record index and the renderer's level bits (every level naming it).
    void GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& index, uint32_t& mask) const;
    void RemoveFromCachedRenderers(Renderer& renderer);
    // The manager moved this group's record.
    void SetLODGroupIndex(int index);
    int GetLODGroupIndex() const { return m_LODGroupIndex; }
    const dynamic_array<Renderer*>& GetCachedRenderers() const { return m_CachedRenderers; }

    Vector3f GetWorldReferencePoint();
    float GetWorldSpaceSize();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);
    void RegisterWithManager();
    void UnregisterFromManager();
    void RegisterCachedRenderers();
    void ClearCachedRenderers();
    void Reregister();
    bool IsRegistered() const { return m_LODGroupIndex != -1; }

    Vector3f m_LocalReferencePoint;
    float m_Size;
    int m_FadeMode;
    bool m_AnimateCrossFading;
    std::vector<LOD> m_LODs;
    int m_LODGroupIndex;
    bool m_Enabled;
    dynamic_array<Renderer*> m_CachedRenderers;
};

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Old levels kept a fade mode each; the first level's chose the group's (their numbers swapped).
        std::vector<LODStruct50> old;
        transfer.Transfer(old, "m_LODs");
        m_LODs.clear();
        for (const LODStruct50& level : old)
        {
            LOD lod;
            lod.screenRelativeHeight = level.screenRelativeHeight;
            lod.fadeTransitionWidth = level.fadeTransitionWidth;
            lod.renderers = level.renderers;
            m_LODs.push_back(lod);
        }
        if (!old.empty())
        {
            if (old[0].fadeMode == 2)
                m_FadeMode = kLODFadeModeCrossFade;
            else if (old[0].fadeMode == 1)
                m_FadeMode = kLODFadeModePercentage;
        }
    }
    else
        transfer.Transfer(m_LODs, "m_LODs");
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Align();
}
