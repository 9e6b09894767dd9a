#include "Audio/AudioMixer.h"

#include "Audio/AudioManager.h"
#include "Audio/mixer/AudioMixerMath.h"
#include "Audio/mixer/AudioMixerRuntime.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

IMPLEMENT_OBJECT_CLASS(AudioMixer, "AudioMixer", false, false)
IMPLEMENT_OBJECT_CLASS(AudioMixerSnapshot, "AudioMixerSnapshot", false, false)
IMPLEMENT_OBJECT_CLASS(AudioMixerGroup, "AudioMixerGroup", false, false)

namespace
{
// Longest chain of mixers routed into one another that the walks follow.
const int kMaxRoutingDepth = 64;

AudioManager* MixerEnabledManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() && manager->GetFMODSystem() ? manager : nullptr;
}

bool MixerAudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return !manager || manager->IsAudioDisabled();
}
}  // namespace

// ---- groups and snapshots ----
AudioMixerGroup::AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
AudioMixerGroup::~AudioMixerGroup() {}
void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode & 4)
        CreateGUID(m_GroupID);
}
AudioMixer* AudioMixerGroup::GetAudioMixer() const { return m_AudioMixer.Dereference(); }

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
AudioMixerSnapshot::~AudioMixerSnapshot() {}
void AudioMixerSnapshot::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode & 4)
        CreateGUID(m_SnapshotID);
}
AudioMixer* AudioMixerSnapshot::GetAudioMixer() const { return m_AudioMixer.Dereference(); }

// ---- the mixer ----
AudioMixer::AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SuspendThreshold(-80.0f), m_EnableSuspend(true), m_UpdateMode(kMixerUpdateNormal), m_MixerAllocator(kMemAudio)
{
}

AudioMixer::~AudioMixer()
{
    DestroyRuntime();
    FreeConstant();
    if (m_InMixerList)
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveMixer(this);
}

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddMixer(this);
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_StartSnapshot.GetInstanceID() == 0 && !m_Snapshots.empty())
        m_StartSnapshot = m_Snapshots[0];
}

void AudioMixer::MainThreadCleanup()
{
    Unload();
    if (m_InMixerList)
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveMixer(this);
    Super::MainThreadCleanup();
}

void AudioMixer::FreeConstant()
{
    if (m_MixerConstant)
        FreeAudioMixerConstant(m_MixerConstant, m_MixerAllocator);
    m_MixerConstant = nullptr;
}

void AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    DestroyRuntime();
    FreeConstant();
    m_MixerConstant = constant;
}

void AudioMixer::Unload()
{
    DestroyRuntime();
    FreeConstant();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->OnMixerChanged(this);
}

void AudioMixer::DestroyRuntime()
{
    if (!m_MixerMemory)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    DestroyAudioMixerMemory(m_MixerMemory, m_MixerConstant, manager ? manager->GetFMODSystem() : nullptr, m_MixerAllocator);
    m_MixerMemory = nullptr;
}

bool AudioMixer::EnsureRuntime()
{
    AudioManager* manager = MixerEnabledManager();
    if (!manager)
        return false;
    if (m_MixerMemory)
        return true;
    AudioMixerConstant* constant = m_MixerConstant ? m_MixerConstant : GenerateConstant();
    if (!constant)
        return false;
    // A mixer without snapshots, whose start snapshot is not in its constant, or whose output
    // routing leads back to it cannot be built.
    AudioMixerSnapshot* start = m_StartSnapshot.Dereference();
    if (m_Snapshots.empty() || !start || FindSnapshotByName(*constant, start->GetName()) < 0)
        return false;
    if (IsCircularRouting(this, m_OutputGroup.Dereference()))
        return false;
    m_MixerMemory = CreateAudioMixerMemory(constant, manager->GetFMODSystem(), m_MixerAllocator, GetStartSnapshotIndex(), m_EnableSuspend);
    if (!m_MixerMemory)
        return false;
    OnRuntimeCreated();
    UpdateMuteSoloState();
    if (!MixerAudioDisabled())
        UpdateEffectBypass(constant, m_MixerMemory);
    return m_MixerMemory != nullptr;
}

bool AudioMixer::EnsureRuntimeLoud()
{
    if (MixerAudioDisabled())
        return false;
    if (EnsureRuntime())
        return true;
    ErrorStringObject("Mixer is not initialized", this);
    return false;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (!EnsureRuntimeLoud() || !CanChangeParameters())
        return false;
    const int index = FindExposedParameter(*m_MixerMemory->constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name), this);
        return false;
    }
    SetExposedOverride(m_MixerMemory, index, value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (!EnsureRuntimeLoud())
        return false;
    const int index = FindExposedParameter(*m_MixerMemory->constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name), this);
        return false;
    }
    ClearExposedOverride(m_MixerMemory, index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (!value || !EnsureRuntimeLoud())
        return false;
    const int index = FindExposedParameter(*m_MixerMemory->constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name), this);
        return false;
    }
    const float current = GetExposedValue(m_MixerMemory, index);
    if (current == -std::numeric_limits<float>::infinity())
        return false;
    *value = current;
    return true;
}

PPtr<AudioMixerSnapshot> AudioMixer::FindSnapshot(const char* name) const
{
    for (const PPtr<AudioMixerSnapshot>& snapshot : m_Snapshots)
        if (const AudioMixerSnapshot* s = snapshot.Dereference())
            if (std::strcmp(s->GetName(), name) == 0)
                return snapshot;
    return PPtr<AudioMixerSnapshot>();
}

int AudioMixer::GetSnapshotIndex(AudioMixerSnapshot* snapshot)
{
    if (!m_MixerConstant || !snapshot)
        return 0;
    const int index = FindSnapshotByName(*m_MixerConstant, snapshot->GetName());
    if (index < 0)
    {
        ErrorString(Format("Snapshot name does not exist: %s", snapshot->GetName()));
        return 0;
    }
    return index;
}

int AudioMixer::GetStartSnapshotIndex() { return GetSnapshotIndex(m_StartSnapshot.Dereference()); }

void AudioMixer::OnSnapshotTransition(AudioMixerSnapshot*, float) {}

void AudioMixer::TransitionToSnapshot(AudioMixerSnapshot* snapshot, float timeToReach)
{
    if (!EnsureRuntimeLoud() || !CanChangeParameters())
        return;
    SetTransitionTarget(m_MixerMemory, GetSnapshotIndex(snapshot), timeToReach);
    OnSnapshotTransition(snapshot, timeToReach);
}

void AudioMixer::TransitionToSnapshots(AudioMixerSnapshot* const* snapshots, const float* weights, int count, float timeToReach)
{
    if (!EnsureRuntimeLoud() || !CanChangeParameters() || count < 0)
        return;
    dynamic_array<int> indices(kMemDynamicArray);
    for (int i = 0; i < count; ++i)
    {
        const char* name = snapshots[i] ? snapshots[i]->GetName() : "";
        const int index = FindSnapshotByName(*m_MixerMemory->constant, name);
        if (index < 0)
        {
            ErrorString(Format("Snapshot name does not exist: %s", name));
            return;
        }
        indices.push_back(index);
    }
    SetWeightedTransitionTarget(m_MixerMemory, indices.data(), weights, count, timeToReach);
}

void AudioMixer::ResetToSnapshot(AudioMixerSnapshot* snapshot)
{
    if (MixerAudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ErrorStringObject("Mixer is not initialized", this);
        return;
    }
    SetTransitionTarget(m_MixerMemory, GetSnapshotIndex(snapshot), 0.0f);
    OnSnapshotTransition(snapshot, 0.0f);
}

void AudioMixer::ResetToStartSnapshot()
{
    if (m_MixerMemory)
        ClearAllExposedOverrides(m_MixerMemory);
    ResetToSnapshot(m_StartSnapshot.Dereference());
}

void AudioMixer::ClearExposedOverrides()
{
    if (m_MixerMemory)
        ClearAllExposedOverrides(m_MixerMemory);
}

namespace
{
// Depth first from `parent`, in index order: the GUIDs of the groups whose path holds the sub-path.
void CollectMatchingGroups(const AudioMixerConstant& c, int parent, const std::string& path, const char* subPath,
                           dynamic_array<QorvaGUID>& found, uint32_t depth)
{
    if (depth > c.numGroups)
        return;  // the constant is acyclic; the bound only guards the walk
    for (uint32_t i = 0; i < c.numGroups; ++i)
    {
        if (c.groups[i].parentConstantIndex != parent || (int)i == parent)
            continue;
        const char* name = GetMixerBufferString(c.groupNameBuffer.Get(), c.groupNameBufferSize, i);
        const std::string child = path + "/" + (name ? name : "");
        if (child.find(subPath) != std::string::npos)
            found.push_back(c.groupGUIDs[i]);
        CollectMatchingGroups(c, (int)i, child, subPath, found, depth + 1);
    }
}

void CollectGroupsByGUID(AudioMixerGroup* group, const dynamic_array<QorvaGUID>& guids, dynamic_array<int>& result, std::set<int>& visited)
{
    if (!group || !visited.insert(group->GetInstanceID()).second)
        return;
    if (std::find(guids.begin(), guids.end(), group->m_GroupID) != guids.end())
        result.push_back(group->GetInstanceID());
    for (const PPtr<AudioMixerGroup>& child : group->m_Children)
        CollectGroupsByGUID(child.Dereference(), guids, result, visited);
}
}  // namespace

void AudioMixer::FindMatchingGroups(const char* subPath, dynamic_array<int>& result)
{
    result.clear();
    if (!EnsureRuntime())
        return;
    dynamic_array<QorvaGUID> guids(kMemDynamicArray);
    CollectMatchingGroups(*m_MixerMemory->constant, -1, std::string(), subPath ? subPath : "", guids, 0);
    std::set<int> visited;
    CollectGroupsByGUID(m_MasterGroup.Dereference(), guids, result, visited);
}

AudioKit::ChannelGroup* AudioMixer::GetGroupChannelGroup(const QorvaGUID& groupGUID)
{
    if (!EnsureRuntimeLoud())
        return nullptr;
    return GetGroupChannelGroupByGUID(m_MixerMemory, groupGUID);
}

bool AudioMixer::IsCircularRouting(AudioMixer* mixer, AudioMixerGroup* group)
{
    for (int steps = 0; group; ++steps)
    {
        if (steps >= kMaxRoutingDepth)
            return true;  // a chain this long loops somewhere
        AudioMixer* next = group->GetAudioMixer();
        if (next == mixer)
            return true;
        group = next ? next->m_OutputGroup.Dereference() : nullptr;
    }
    return false;
}

void AudioMixer::SetOutputGroup(PPtr<AudioMixerGroup> group)
{
    if (MixerAudioDisabled() || group.GetInstanceID() == m_OutputGroup.GetInstanceID())
        return;
    if (AudioMixerGroup* target = group.Dereference())
    {
        AudioMixer* mixer = target->GetAudioMixer();
        if (mixer == this || IsCircularRouting(this, mixer ? mixer->m_OutputGroup.Dereference() : nullptr))
        {
            ErrorStringObject(Format("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName()), this);
            return;
        }
    }
    m_OutputGroup = group;
    RouteOutput();
}

void AudioMixer::UpdateMuteSoloState()
{
    if (MixerAudioDisabled() || !m_MixerMemory)
        return;
    const AudioMixerConstant& c = *m_MixerMemory->constant;
    bool anySolo = false;
    for (uint32_t i = 0; i < c.numGroups; ++i)
        anySolo |= c.groups[i].solo;
    for (uint32_t i = 0; i < c.numGroups; ++i)
    {
        bool found = false;
        uint32_t steps = 0;
        for (int at = (int)i; at >= 0 && at < (int)c.numGroups && steps <= c.numGroups; at = c.groups[at].parentConstantIndex, ++steps)
            if (anySolo ? c.groups[at].solo : c.groups[at].mute)
            {
                found = true;
                break;
            }
        SetGroupMute(m_MixerMemory, (int)i, anySolo ? !found : found);
    }
    if (MixerAudioDisabled())
        return;
    if (AudioMixerGroup* output = m_OutputGroup.Dereference())
        if (AudioMixer* downstream = output->GetAudioMixer())
            downstream->RouteOutput();
    RouteOutput();
}

void AudioMixer::RouteOutput()
{
    if (!EnsureRuntimeLoud())
        return;
    AudioManager& manager = GetAudioManager();
    AudioKit::ChannelGroup* destination = manager.GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* output = m_OutputGroup.Dereference())
    {
        AudioMixer* downstream = output->GetAudioMixer();
        AudioKit::ChannelGroup* group = downstream ? downstream->GetGroupChannelGroup(output->m_GroupID) : nullptr;
        if (group)
            destination = group;
        else
            ErrorStringObject(Format("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName()), this);
    }
    ConnectMixerOutput(m_MixerMemory, destination);
    manager.RerouteSourcesOfMixer(this);
}

void AudioMixer::Unsuspend(AudioMixer* mixer)
{
    for (int steps = 0; mixer && steps < kMaxRoutingDepth; ++steps)
    {
        if (MixerAudioDisabled() || !mixer->EnsureRuntimeLoud())
            return;
        ResumeMixerMemory(mixer->m_MixerMemory);
        AudioMixerGroup* output = mixer->m_OutputGroup.Dereference();
        mixer = output ? output->GetAudioMixer() : nullptr;
    }
}

void AudioMixer::Update(float deltaTime)
{
    if (!EnsureRuntimeLoud())
        return;
    UpdateAudioMixerMemory(m_MixerMemory, deltaTime, GetAudioManager().GetFMODSystem(), GetSuspendThreshold());
}

float AudioMixer::GetSuspendThreshold() const
{
    // 10^(threshold / 10) by the fast approximation; 0 never suspends.
    return m_EnableSuspend ? FastExp2(kFastLog2Of10 * (m_SuspendThreshold / 10.0f)) : 0.0f;
}

void RegisterAudioMixerClasses()
{
    AudioMixer::RegisterClassA();
    RegisterTransferRedirects<AudioMixer>();
    AudioMixerSnapshot::RegisterClassA();
    RegisterTransferRedirects<AudioMixerSnapshot>();
    AudioMixerGroup::RegisterClassA();
    RegisterTransferRedirects<AudioMixerGroup>();
}
