/*
 * Builds a small audio mixer in code and writes it into the demo's shared assets, so that a scene
 * can route sound to its child group. SetMixerGame has to come first, since AddMixer does nothing
 * while the flag is off. AddMixer then fills the file-level pointers that GetOutputGroupInstanceID
 * and DeclareSceneObjects read, so it must run before them.
 */
#include "DemoMixer.h"

#include "DemoFileWriter.h"

#include "Audio/AudioMixer.h"
#include "Foundation/Hashes/CRC32.h"
#include "GameManagers/Loading/PreloadData.h"

namespace demomixer
{
namespace
{
bool gMixerGame = false;
// The offsets are mixer +0, groups +1 and +2, snapshots +3 and +4, so Quiet is 9912 and Muffled is
// 9914.
const int64_t kMixerLocalID = 9910;  // in the shared assets; then the groups and snapshots
AudioMixer* gMixer = nullptr;
AudioMixerGroup* gGroups[2] = {nullptr, nullptr};
AudioMixerSnapshot* gSnapshots[2] = {nullptr, nullptr};

void AppendName(dynamic_array<char>& buffer, const char* name)
{
    for (const char* c = name; *c; ++c)
        buffer.push_back(*c);
    // The terminator keeps packed names apart: the snapshot buffer ends up as Start, 0, Muffled,
    // 0.
    buffer.push_back(0);
}

// Parameters: 0 Master's volume, 1 its pitch, 2 Quiet's volume, 3 its pitch.
AudioMixerConstantData MakeConstant()
{
    AudioMixerConstantData d;
    GroupConstant master, quiet;
    // A parent index of -1 marks the root; Quiet's 0 is Master's position in d.groups, so Master
    // must be pushed first.
    master.parentConstantIndex = -1, master.volumeIndex = 0, master.pitchIndex = 1;
    quiet.parentConstantIndex = 0, quiet.volumeIndex = 2, quiet.pitchIndex = 3;
    d.groups.push_back(master);
    d.groups.push_back(quiet);
    d.groupGUIDs.push_back(QorvaGUID(0x9910, 1, 0, 0));
    d.groupGUIDs.push_back(QorvaGUID(0x9910, 2, 0, 0));
    const char* snapshotNames[2] = {"Start", "Muffled"};
    const float quietVolumes[2] = {-6.0206f, -12.0412f};
    for (int i = 0; i < 2; ++i)
    {
        SnapshotConstantData s;
        s.nameHash = ComputeStringCRC32(snapshotNames[i]);
        // Push order must match the parameter indices above: the third value lands at index 2,
        // Quiet's volume, the only one that differs between the snapshots.
        s.values.push_back(0.0f);
        s.values.push_back(1.0f);
        s.values.push_back(quietVolumes[i]);
        s.values.push_back(1.0f);
        d.snapshots.push_back(s);
        d.snapshotGUIDs.push_back(QorvaGUID(0x9910, 3 + i, 0, 0));
        AppendName(d.snapshotNameBuffer, snapshotNames[i]);
    }
    AppendName(d.groupNameBuffer, "Master");
    AppendName(d.groupNameBuffer, "Quiet");
    d.exposedParameterNames.push_back(ComputeStringCRC32("QuietVolume"));
    // Pairs by position with the name pushed above, so QuietVolume drives parameter 2.
    d.exposedParameterIndices.push_back(2);
    return d;
}
}  // namespace

bool IsMixerGame() { return gMixerGame; }
void SetMixerGame(bool mixerGame) { gMixerGame = mixerGame; }
// Gives 0 until AddMixer has created the groups.
int GetOutputGroupInstanceID() { return gGroups[1] ? gGroups[1]->GetInstanceID() : 0; }

void AddMixer(PreloadData& preload, DemoFileWriter& sharedAssets)
{
    if (!gMixerGame)
        return;
    gMixer = NewObject<AudioMixer>();
    gMixer->Reset();
    gMixer->SetName("DemoMixer");
    const AudioMixerConstantData data = MakeConstant();
    gMixer->SetConstant(BuildAudioMixerConstant(data, gMixer->GetAllocator()));
    const char* groupNames[2] = {"Master", "Quiet"};
    for (int i = 0; i < 2; ++i)
    {
        gGroups[i] = NewObject<AudioMixerGroup>();
        gGroups[i]->SetName(groupNames[i]);
        gGroups[i]->m_AudioMixer = gMixer;
        // The IDs come from the same data the constant was built from, which ties each object to
        // its entry there.
        gGroups[i]->m_GroupID = data.groupGUIDs[i];
        gSnapshots[i] = NewObject<AudioMixerSnapshot>();
        gSnapshots[i]->SetName(i == 0 ? "Start" : "Muffled");
        gSnapshots[i]->m_AudioMixer = gMixer;
        gSnapshots[i]->m_SnapshotID = data.snapshotGUIDs[i];
        gMixer->m_Snapshots.push_back(gSnapshots[i]);
    }
    gGroups[0]->m_Children.push_back(gGroups[1]);
    gMixer->m_MasterGroup = gGroups[0];
    gMixer->m_StartSnapshot = gSnapshots[0];
    // The order here must follow the local ID layout, as the loop adds the index to kMixerLocalID.
    Object* objects[5] = {gMixer, gGroups[0], gGroups[1], gSnapshots[0], gSnapshots[1]};
    for (int i = 0; i < 5; ++i)
        sharedAssets.DeclareLocalObject(objects[i]->GetInstanceID(), kMixerLocalID + i);
    // The objects point at one another, mixer to groups and back, so all five are declared before
    // the first is added.
    sharedAssets.Add(*gMixer, kMixerLocalID);
    for (int i = 0; i < 2; ++i)
    {
        sharedAssets.Add(*gGroups[i], kMixerLocalID + 1 + i);
        sharedAssets.Add(*gSnapshots[i], kMixerLocalID + 3 + i);
    }
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gMixer->GetInstanceID()));
}

void DeclareSceneObjects(DemoFileWriter& scene, const char* sharedAssetsFile)
{
    if (gMixerGame)
        scene.DeclareExternalObject(gGroups[1]->GetInstanceID(), sharedAssetsFile, kMixerLocalID + 2);
}
}  // namespace demomixer
