#pragma once
// AudioMixer (class id 240): a mixing console asset. Its groups (AudioMixerGroup, 273) form a tree
// of buses, its snapshots (AudioMixerSnapshot, 272) are complete sets of parameter values, and
// everything the player needs is the stored constant; the run-time instance (channel groups and
// units in the audio kit) is built from it on first use. The audio manager keeps the mixers in use
// and updates them once per frame; sources ask a mixer for the channel group of their group.
#include "Audio/mixer/AudioMixerConstant.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Utilities/GUID.h"
#include "GameManagers/SerializeValueTypes.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Serialization/TransferPPtr.h"

#include <string>

class AudioMixer;
struct AudioMixerMemory;

class AudioMixerGroup : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixerGroup, NamedObject)
public:
    AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixerGroup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_AudioMixer);
        TRANSFER(m_GroupID);
        TRANSFER(m_Children);
    }
    AudioMixer* GetAudioMixer() const;

    dynamic_array<PPtr<AudioMixerGroup> > m_Children = dynamic_array<PPtr<AudioMixerGroup> >(kMemDynamicArray);
    PPtr<AudioMixer> m_AudioMixer;
    QorvaGUID m_GroupID;
};

class AudioMixerSnapshot : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixerSnapshot, NamedObject)
public:
    AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixerSnapshot() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_AudioMixer);
        TRANSFER(m_SnapshotID);
    }
    AudioMixer* GetAudioMixer() const;

    PPtr<AudioMixer> m_AudioMixer;
    QorvaGUID m_SnapshotID;
};

enum AudioMixerUpdateMode
{
    kMixerUpdateNormal = 0,
    kMixerUpdateUnscaledTime = 1,
};

class AudioMixer : public NamedObject
{
    DECLARE_OBJECT_CLASS(AudioMixer, NamedObject)
public:
    AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioMixer() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The ten virtual slots of the class.
    virtual void OnSnapshotTransition(AudioMixerSnapshot* snapshot, float time);
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool CanChangeParameters() const { return true; }
    virtual void OnParametersChanged() {}
    virtual int GetStartSnapshotIndex();
    virtual void OnRuntimeCreated() {}
    virtual void ResetToStartSnapshot();
    virtual void ClearExposedOverrides();
    virtual AudioMixerConstant* GenerateConstant() { return nullptr; }

    bool GetFloat(const char* name, float* value);
    PPtr<AudioMixerSnapshot> FindSnapshot(const char* name) const;
    int GetSnapshotIndex(AudioMixerSnapshot* snapshot);
    void TransitionToSnapshot(AudioMixerSnapshot* snapshot, float timeToReach);
    void TransitionToSnapshots(AudioMixerSnapshot* const* snapshots, const float* weights, int count, float timeToReach);
    void ResetToSnapshot(AudioMixerSnapshot* snapshot);
    // Instance ids of the groups whose path ("/Master/Music/...") contains the sub-path, in tree order.
    void FindMatchingGroups(const char* subPath, dynamic_array<int>& result);
    AudioKit::ChannelGroup* GetGroupChannelGroup(const QorvaGUID& groupGUID);
    void SetOutputGroup(PPtr<AudioMixerGroup> group);
    void Update(float deltaTime);
    // The suspend threshold as a power ratio (the fast 10^(dB / 10)); 0 when suspension is off.
    float GetSuspendThreshold() const;
    static void Unsuspend(AudioMixer* mixer);
    void RouteOutput();
    void UpdateMuteSoloState();
    // True when following output groups from `group` reaches `mixer` (a bounded walk).
    static bool IsCircularRouting(AudioMixer* mixer, AudioMixerGroup* group);
    void Unload();
    void DestroyRuntime();
    // The silent form of the ensure sequence; the loud one logs "Mixer is not initialized".
    bool EnsureRuntime();
    bool EnsureRuntimeLoud();

    const AudioMixerConstant* GetConstant() const { return m_MixerConstant; }
    AudioMixerMemory* GetMemory() const { return m_MixerMemory; }
    // Takes a constant built elsewhere (tests, tools); the previous one and the run-time go.
    void SetConstant(AudioMixerConstant* constant);
    AudioMixerAllocator& GetAllocator() { return m_MixerAllocator; }
    bool IsInManagerList() const { return m_InMixerList; }
    void SetInManagerList(bool linked) { m_InMixerList = linked; }

    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot> > m_Snapshots = dynamic_array<PPtr<AudioMixerSnapshot> >(kMemDynamicArray);
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    PPtr<AudioMixerGroup> m_OutputGroup;
    float m_SuspendThreshold;
    bool m_EnableSuspend;
    int m_UpdateMode;

private:
    template<class TransferFunction> void TransferConstant(TransferFunction& transfer);
    void FreeConstant();

    AudioMixerAllocator m_MixerAllocator;
    AudioMixerConstant* m_MixerConstant = nullptr;
    AudioMixerMemory* m_MixerMemory = nullptr;
    bool m_InMixerList = false;
};

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_OutputGroup);
    TRANSFER(m_MasterGroup);
    TRANSFER(m_Snapshots);
    TRANSFER(m_StartSnapshot);
    TRANSFER(m_SuspendThreshold);
    TRANSFER(m_EnableSuspend);
    transfer.Align();
    TRANSFER(m_UpdateMode);
    transfer.Align();
    TransferConstant(transfer);
    transfer.Align();
}

template<class TransferFunction>
void AudioMixer::TransferConstant(TransferFunction& transfer)
{
    // The stored form goes through every back end; a reader that finds no field keeps the constant.
    AudioMixerConstantData data;
    if (m_MixerConstant)
        GetAudioMixerConstantData(*m_MixerConstant, data);
    else if (transfer.IsWriting())
        ErrorStringObject(Format("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName()), this);
    transfer.Transfer(data, "m_MixerConstant");
    if (transfer.IsReading())
        SetConstant(BuildAudioMixerConstant(data, m_MixerAllocator));
}

void RegisterAudioMixerClasses();
