// The audio mixer: its stored form against an independent writer (Python), the checks a constant
// passes before it is used, group paths, routing, mute and solo, snapshot transitions, exposed
// parameters, suspension, sends and the side-chain ducker against a double-precision model.
#include "Audio/AudioClip.h"
#include "Audio/AudioFilter.h"
#include "Audio/AudioMixer.h"
#include "Audio/AudioReverbZone.h"
#include "Audio/AudioSource.h"
#include "Audio/PluginEffects.h"
#include "Audio/Tests/AudioTestSupport.h"
#include "Audio/mixer/AudioMixerMath.h"
#include "Audio/mixer/AudioMixerRuntime.h"
#include "Foundation/Hashes/CRC32.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Platform/AudioKit/KitObjects.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/Tests/StoredObjectBytes.h"
#include "Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace AudioKit;
using namespace AudioTest;

namespace
{
// Collects what the command prints on standard output. A pipe that can't be opened gives an empty
// string and the exit status is dropped, so a failed script shows up as missing names or bytes in
// the checks that follow.
std::string Run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char line[256];
        // A printed line longer than 255 characters arrives in several pieces; appending them in
        // turn joins it again unchanged.
        while (fgets(line, sizeof(line), pipe))
            output += line;
        pclose(pipe);
    }
    return output;
}

// A file that can't be opened gives an empty array, not an error, so callers check the size before
// they rely on the bytes.
dynamic_array<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator make this a variable; without them the line
    // would declare a function.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.assign(bytes.begin(), bytes.end());
    return out;
}

// The Python writer's test mixer in one byte order; the CRC-32 it printed for each name.
dynamic_array<uint8_t> WrittenByPython(const char* endian, std::map<std::string, uint32_t>* crcs = nullptr)
{
    // Run once per byte order and program.
    static std::map<std::string, std::pair<dynamic_array<uint8_t>, std::map<std::string, uint32_t> > > written;
    auto found = written.find(endian);
    if (found != written.end())
    {
        if (crcs)
            *crcs = found->second.second;
        // Both the bytes and the names are handed back as copies, so a test may change what it
        // gets without spoiling the cached entry for the next one.
        return found->second.first;
    }
    std::map<std::string, uint32_t> names;
    const std::string path = ScratchPath(std::string("mixer_") + endian + ".bin");
    const std::string output =
        Run("python3 '" + std::string(QORVA_SOURCE_DIR) + "/Runtime/Audio/Tests/mixer_asset_writer.py' '" + path + "' " + endian);
    std::istringstream lines(output);
    uint32_t crc;
    std::string name;
    // Each printed line is a number, then a name without spaces. Reading stops at the first token
    // that doesn't fit, so a script that printed nothing leaves the map empty.
    while (lines >> crc >> name)
        names[name] = crc;
    if (crcs)
        *crcs = names;
    written[endian] = {ReadFile(path), names};
    return written[endian].first;
}

using Reader = storedobject::StoredReader;
using enum storedobject::StoredReader;
using storedobject::ReadWith;

// Stores the mixer through its own transfer function into memory, with no file involved. The
// result is compared with the little-endian bytes even when the mixer was read from the big-endian
// ones.
dynamic_array<uint8_t> Write(AudioMixer& mixer)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    mixer.VirtualRedirectTransfer(writer);
    // The writer has to finish before the array is returned, because a cached writer can still
    // hold the last bytes.
    writer.GetCachedWriter().FinishWriting();
    return written;
}

// The Python writer's test mixer as a stored form (read natively).
AudioMixerConstantData TestMixerData()
{
    // Goes through the engine's own reader and then takes the constant apart into an editable
    // form, which tests can copy and damage. If the constant was refused, the data stays empty,
    // and callers catch that by expecting four groups.
    AudioMixer* mixer = NewObject<AudioMixer>();
    ReadWith(*mixer, WrittenByPython("little"), kNative);
    AudioMixerConstantData data;
    if (mixer->GetConstant())
        GetAudioMixerConstantData(*mixer->GetConstant(), data);
    // The data lives on after the mixer and its constant are gone, so it must be filled before
    // this line.
    DestroySingleObject(mixer);
    return data;
}
}  // namespace

// One stored mixer is read three ways: natively, from swapped bytes and through the tolerant
// reader. The three results must agree field by field and write back the same little-endian bytes.
TEST(AudioMixerAsset, TheStoredFormReadByEveryReaderIsThePythonWritersAndWritesBackByteForByte)
{
    std::map<std::string, uint32_t> crcs;
    const dynamic_array<uint8_t> little = WrittenByPython("little", &crcs), big = WrittenByPython("big");
    // Guards against a script that wrote nothing: two empty files would agree in size and make the
    // later comparisons worthless.
    ASSERT_GT(little.size(), 200u);
    ASSERT_EQ(little.size(), big.size());
    ASSERT_EQ(8u, crcs.size());
    for (const auto& [name, crc] : crcs)
        EXPECT_EQ(crc, ComputeStringCRC32(name.c_str())) << name;  // zlib's CRC-32 is the engine's
    struct Case
    {
        const dynamic_array<uint8_t>* bytes;
        Reader reader;
    };
    for (const Case& c : {Case{&little, kNative}, Case{&big, kSwapped}, Case{&little, kTolerant}})
    {
        AudioMixer* mixer = NewObject<AudioMixer>();
        ReadWith(*mixer, *c.bytes, c.reader);
        EXPECT_STREQ("TestMixer", mixer->GetName());
        EXPECT_EQ(-80.0f, mixer->m_SuspendThreshold);
        EXPECT_TRUE(mixer->m_EnableSuspend);
        const AudioMixerConstant* k = mixer->GetConstant();
        ASSERT_NE(nullptr, k) << c.reader;
        ASSERT_EQ(4u, k->numGroups);
        // Group 3 (Quiet) lies under group 2 (SFX), which the mute, solo and path tests below rely
        // on.
        EXPECT_EQ(2, k->groups[3].parentConstantIndex);
        EXPECT_TRUE(k->groups[3].mute);
        EXPECT_TRUE(k->groups[2].bypassEffects);
        EXPECT_EQ(6u, k->groups[3].volumeIndex);
        EXPECT_STREQ("Quiet", GetMixerBufferString(k->groupNameBuffer.Get(), k->groupNameBufferSize, 3));
        ASSERT_EQ(4u, k->numEffects);
        EXPECT_EQ(3, k->effects[0].type);
        ASSERT_EQ(2u, k->effects[0].numParameters);
        // Parameter indices point into the value list that each snapshot carries. With 11 values,
        // as checked below, 10 is the last valid index.
        EXPECT_EQ(10u, k->effects[0].parameterIndices[1]);
        EXPECT_EQ(2u, k->effects[1].sendTargetEffectIndex);
        EXPECT_EQ(kMixerNoIndex, k->effects[1].prevEffectIndex);
        EXPECT_EQ(1u, k->numSideChainBuffers);
        ASSERT_EQ(2u, k->numSnapshots);
        EXPECT_EQ(11u, k->GetNumParameters());
        EXPECT_FLOAT_EQ(-6.0206f, k->snapshots[0].values[6]);
        EXPECT_EQ(0u, k->snapshots[1].defaultTransitionType);
        ASSERT_EQ(2u, k->snapshots[1].numTransitions);
        // The second listed transition gives value 8 curve type 4, the jump at the start. Values
        // without an entry of their own take the snapshot's default type, here 0, which is linear.
        EXPECT_EQ(4u, k->snapshots[1].transitionTypes[1]);
        EXPECT_EQ(8u, k->snapshots[1].transitionIndices[1]);
        // Lookups hash the name and compare hashes only.
        EXPECT_EQ(crcs["Loud"], k->snapshots[1].nameHash);
        EXPECT_EQ(1, FindSnapshotByName(*k, "Loud"));
        // Names that differ only in case hash differently, so this lookup finds nothing.
        EXPECT_EQ(-1, FindSnapshotByName(*k, "loud"));
        EXPECT_EQ(1, FindExposedParameter(*k, "CutOff"));
        EXPECT_EQ(-1, FindExposedParameter(*k, "Cutoff"));
        EXPECT_EQ(2, FindGroupIndex(*k, QorvaGUID(0x1002, 0x2000, 0x3000, 0x4002)));
        // Differs from the GUID above only in its last word, so a lookup that compared fewer than
        // four words would wrongly find group 2.
        EXPECT_EQ(-1, FindGroupIndex(*k, QorvaGUID(0x1002, 0x2000, 0x3000, 0x4003)));
        EXPECT_TRUE(little == Write(*mixer)) << "reader " << c.reader;
        DestroySingleObject(mixer);
    }
}

// The stored form is read by field order, so the order and type names are pinned here. A field
// that is moved, renamed or added changes one of the two lists.
TEST(AudioMixerAsset, TheTypeTreeDeclaresTheConstantsFieldsInStoredOrder)
{
    AudioMixer* mixer = NewObject<AudioMixer>();
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*mixer, tree, 0);
    std::vector<std::string> top, constant;
    int constantLevel = -1;
    // Node 0 is the root, the mixer itself, so the walk starts at its first field.
    for (size_t i = 1; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& node = tree.GetNode(i);
        const std::string name = tree.GetString(node.m_NameStrOffset), type = tree.GetString(node.m_TypeStrOffset);
        if (node.m_Level == 1)
            top.push_back(name + ":" + type);
        // The level is kept until the end of the walk. That works because m_MixerConstant is the
        // last field of the mixer; with another structured field after it, that field's children
        // would land in the constant's list too.
        if (name == "m_MixerConstant")
            constantLevel = node.m_Level;
        else if (constantLevel >= 0 && node.m_Level == constantLevel + 1)
            constant.push_back(name + ":" + type);
    }
    const std::vector<std::string> expectedTop = {"m_Name:string",
                                                  "m_OutputGroup:PPtr<AudioMixerGroup>",
                                                  "m_MasterGroup:PPtr<AudioMixerGroup>",
                                                  "m_Snapshots:vector",
                                                  "m_StartSnapshot:PPtr<AudioMixerSnapshot>",
                                                  "m_SuspendThreshold:float",
                                                  "m_EnableSuspend:bool",
                                                  "m_UpdateMode:int",
                                                  "m_MixerConstant:AudioMixerConstant"};
    EXPECT_EQ(expectedTop, top);
    const std::vector<std::string> expectedConstant = {
        "groups:vector",         "groupGUIDs:vector",         "effects:vector",
        "effectGUIDs:vector",    "numSideChainBuffers:unsigned int", "snapshots:vector",
        "snapshotGUIDs:vector",  "groupNameBuffer:vector",    "snapshotNameBuffer:vector",
        "pluginEffectNameBuffer:vector", "exposedParameterNames:vector", "exposedParameterIndices:vector"};
    EXPECT_EQ(expectedConstant, constant);
    DestroySingleObject(mixer);
}

// Each case breaks one rule in a copy of a valid constant. The undamaged data is built first, so
// that a refusal can be put down to the damage and not to the test data.
TEST(AudioMixerAsset, AConstantThatBreaksACountOrAnIndexIsRefused)
{
    const AudioMixerConstantData good = TestMixerData();
    ASSERT_EQ(4u, good.groups.size());
    AudioMixerAllocator allocator;
    std::string reason;
    AudioMixerConstant* built = BuildAudioMixerConstant(good, allocator, &reason);
    ASSERT_NE(nullptr, built) << reason;
    // Freed through the allocator it was built with, which the refused builds below then use
    // again.
    FreeAudioMixerConstant(built, allocator);
    struct Case
    {
        const char* what;
        std::function<void(AudioMixerConstantData&)> damage;
    };
    // The test mixer has 4 groups, 4 effects and 11 values per snapshot, so 4 and 11 are the first
    // indices out of range. In the parent cycle, group 2 is put under group 3, whose parent is
    // already group 2, so neither leads up to the master. The pairs cover lists that must have
    // equal lengths.
    const Case cases[] = {
        {"no group", [](AudioMixerConstantData& d) { d.groups.clear(), d.groupGUIDs.clear(); }},
        {"no snapshot", [](AudioMixerConstantData& d) { d.snapshots.clear(), d.snapshotGUIDs.clear(); }},
        {"group GUIDs short", [](AudioMixerConstantData& d) { d.groupGUIDs.pop_back(); }},
        {"effect GUIDs long", [](AudioMixerConstantData& d) { d.effectGUIDs.push_back(QorvaGUID()); }},
        {"exposed pair", [](AudioMixerConstantData& d) { d.exposedParameterIndices.pop_back(); }},
        {"transition pair", [](AudioMixerConstantData& d) { d.snapshots[1].transitionTypes.pop_back(); }},
        {"value counts", [](AudioMixerConstantData& d) { d.snapshots[1].values.push_back(0.0f); }},
        {"master with a parent", [](AudioMixerConstantData& d) { d.groups[0].parentConstantIndex = 1; }},
        {"parent past the groups", [](AudioMixerConstantData& d) { d.groups[2].parentConstantIndex = 4; }},
        {"second root", [](AudioMixerConstantData& d) { d.groups[2].parentConstantIndex = -1; }},
        {"parent cycle", [](AudioMixerConstantData& d) { d.groups[2].parentConstantIndex = 3; }},
        {"volume index", [](AudioMixerConstantData& d) { d.groups[1].volumeIndex = 11; }},
        {"pitch index", [](AudioMixerConstantData& d) { d.groups[1].pitchIndex = 0xFFFFFFFFu; }},
        {"effect group", [](AudioMixerConstantData& d) { d.effects[0].groupConstantIndex = 4; }},
        {"send target", [](AudioMixerConstantData& d) { d.effects[1].sendTargetEffectIndex = 4; }},
        {"wet level index", [](AudioMixerConstantData& d) { d.effects[1].wetMixLevelIndex = 11; }},
        {"previous effect", [](AudioMixerConstantData& d) { d.effects[2].prevEffectIndex = 9; }},
        {"effect chain cycle", [](AudioMixerConstantData& d) { d.effects[0].prevEffectIndex = 2; }},
        {"effect parameter", [](AudioMixerConstantData& d) { d.effects[0].parameterIndices[0] = 11; }},
        {"exposed index", [](AudioMixerConstantData& d) { d.exposedParameterIndices[0] = 11; }},
        {"transition index", [](AudioMixerConstantData& d) { d.snapshots[1].transitionIndices[0] = 11; }},
        {"side-chain buffers", [](AudioMixerConstantData& d) { d.numSideChainBuffers = 0x7FFFFFFF; }},
        {"group names short", [](AudioMixerConstantData& d) { d.groupNameBuffer.resize_uninitialized(d.groupNameBuffer.size() - 6); }},
        {"unterminated names", [](AudioMixerConstantData& d) { d.pluginEffectNameBuffer.back() = 'x'; }},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case keeps the damages from adding up.
        AudioMixerConstantData damaged = good;
        c.damage(damaged);
        // Cleared so that a text found afterwards must come from this refusal.
        reason.clear();
        EXPECT_EQ(nullptr, BuildAudioMixerConstant(damaged, allocator, &reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
    }
}

namespace
{
// A test mixer in the running audio manager: its group and snapshot objects, linked by GUID and name.
class AudioMixerFixture : public AudioManagerFixture
{
protected:
    // The base fixture provides the manager, so it is set up first. The output is chosen before
    // the manager awakes, and the file is named after the running test so that tests don't
    // overwrite each other's sound.
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        UseWavOutput(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav");
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, manager->GetFMODSystem());
        data = TestMixerData();
        ASSERT_EQ(4u, data.groups.size());
    }
    // Objects go in the reverse order of their making, so groups and snapshots go before the mixer
    // they point to. All this happens before the base class tears down the manager.
    void TearDown() override
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        {
            (*it)->MainThreadCleanup();
            DestroySingleObject(*it);
        }
        AudioManagerFixture::TearDown();
    }
    // Makes an object that the fixture owns: it is noted for TearDown, so a test must not destroy
    // it itself. Game objects and their components are made outside this list and destroyed by the
    // tests.
    template<class T> T* Make(const char* name)
    {
        T* object = NewObject<T>();
        object->SetName(name);
        objects.push_back(object);
        return object;
    }
    // A mixer of the data given with group objects (Master holding Music and SFX, SFX holding
    // Quiet) and the two snapshots, starting in "Start".
    AudioMixer* MakeMixer(const AudioMixerConstantData& d, const char* name = "TestMixer")
    {
        AudioMixer* mixer = Make<AudioMixer>(name);
        mixer->Reset();
        // Built in the mixer's own allocator because the constant is handed to the mixer on the
        // next lines and stays with it.
        AudioMixerConstant* constant = BuildAudioMixerConstant(d, mixer->GetAllocator());
        EXPECT_NE(nullptr, constant);
        mixer->SetConstant(constant);
        const char* names[4] = {"Master", "Music", "SFX", "Quiet"};
        AudioMixerGroup* groups[4];
        for (int i = 0; i < 4; ++i)
        {
            groups[i] = Make<AudioMixerGroup>(names[i]);
            groups[i]->m_AudioMixer = mixer;
            // Group objects and the constant's groups are tied together by GUID. The names array
            // therefore has to follow the constant's order: 0 Master, 1 Music, 2 SFX, 3 Quiet.
            groups[i]->m_GroupID = d.groupGUIDs[i];
        }
        groups[0]->m_Children.push_back(groups[1]);
        groups[0]->m_Children.push_back(groups[2]);
        groups[2]->m_Children.push_back(groups[3]);
        mixer->m_MasterGroup = groups[0];
        // Snapshot objects are matched to the constant by name, so these two names must be the
        // ones stored there. A snapshot with another name is refused when a transition asks for
        // it.
        for (const char* snapshotName : {"Start", "Loud"})
        {
            AudioMixerSnapshot* snapshot = Make<AudioMixerSnapshot>(snapshotName);
            snapshot->m_AudioMixer = mixer;
            mixer->m_Snapshots.push_back(snapshot);
        }
        mixer->CheckConsistency();
        // Comes last, once the constant, the group tree and the snapshots are linked, so that the
        // mixer awakes complete.
        mixer->AwakeFromLoad(kDefaultAwakeFromLoad);
        return mixer;
    }
    // Turns an index of the constant into its group object by walking the tree built in MakeMixer:
    // 1 and 2 are the master's children 0 and 1, and 3 is the first child of child 1. Other
    // indices give the master.
    static AudioMixerGroup* Group(AudioMixer* mixer, int index)
    {
        AudioMixerGroup* g = mixer->m_MasterGroup.Dereference();
        if (index == 1 || index == 2)
            return g->m_Children[index - 1].Dereference();
        return index == 3 ? g->m_Children[1].Dereference()->m_Children[0].Dereference() : g;
    }
    static AudioMixerSnapshot* Snapshot(AudioMixer* mixer, const char* name) { return mixer->FindSnapshot(name).Dereference(); }
    // Tells whether the unit at the head of the master's channel group is active, which is how the
    // tests see if a mixer is suspended. The mixer must have its runtime memory, since the pointer
    // is used without a check.
    static bool HeadActive(AudioMixer* mixer)
    {
        DSP* head = nullptr;
        bool active = false;
        EXPECT_EQ(FMOD_OK, mixer->GetMemory()->groupChannelGroups[0]->getDSPHead(&head));
        EXPECT_EQ(FMOD_OK, head->getActive(&active));
        return active;
    }
    // Read again for each test. A test that needs other flags changes a copy and makes its mixer
    // from that.
    AudioMixerConstantData data;
    // Kept in the order of making, because TearDown walks it from the back.
    std::vector<Object*> objects;
};
}  // namespace

// The search is a plain, case-sensitive text match on the whole path, so a group is also found
// through the name of an ancestor.
TEST_F(AudioMixerFixture, FindMatchingGroupsGivesTheGroupsWhosePathHoldsTheTextInTreeOrder)
{
    AudioMixer* mixer = MakeMixer(data);
    const int ids[4] = {Group(mixer, 0)->GetInstanceID(), Group(mixer, 1)->GetInstanceID(), Group(mixer, 2)->GetInstanceID(),
                        Group(mixer, 3)->GetInstanceID()};
    struct Case
    {
        const char* subPath;
        std::vector<int> expected;
    };
    // The paths are Master, Master/Music, Master/SFX and Master/SFX/Quiet. "r/S" lies in the last
    // two but not in Master/Music. "music" fails by its case, and the last text fails because
    // paths have no slash at either end.
    const Case cases[] = {{"", {ids[0], ids[1], ids[2], ids[3]}}, {"Master", {ids[0], ids[1], ids[2], ids[3]}},
                          {"SFX", {ids[2], ids[3]}},              {"/Quiet", {ids[3]}},
                          {"Master/Music", {ids[1]}},             {"r/S", {ids[2], ids[3]}},
                          {"music", {}},                          {"/Master/SFX/Quiet/", {}}};
    for (const Case& c : cases)
    {
        dynamic_array<int> found(kMemTempAlloc);
        found.push_back(12345);  // cleared first
        mixer->FindMatchingGroups(c.subPath, found);
        EXPECT_EQ(c.expected, std::vector<int>(found.begin(), found.end())) << c.subPath;
    }
}

// With no solo, a group is muted by its own mute or an ancestor's. As soon as one group is soloed,
// the mutes in these cases no longer count: the soloed group and those below it play, and the
// others are muted. The arrays run Master, Music, SFX, Quiet.
TEST_F(AudioMixerFixture, MuteAndSoloDecideWhichGroupsPlayIntoTheMuteGroup)
{
    struct Case
    {
        bool mute[4], solo[4], expected[4];
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 1}},  // its own mute
        {{0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 1, 1}},  // an ancestor's mute
        {{1, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 1}},  // outside the soloed branch, its ancestor too
        {{0, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 1}},  // soloed and muted plays
        {{0, 0, 0, 1}, {0, 0, 1, 0}, {1, 1, 0, 0}},  // below a soloed group plays, its mute ignored
        {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        AudioMixerConstantData d = data;
        // The flags are set in the data before the mixer is made, because the runtime works out
        // the muted groups from the constant.
        for (int i = 0; i < 4; ++i)
            d.groups[i].mute = c.mute[i], d.groups[i].solo = c.solo[i];
        AudioMixer* mixer = MakeMixer(d);
        ASSERT_TRUE(mixer->EnsureRuntime());
        AudioMixerMemory* memory = mixer->GetMemory();
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(c.expected[i], memory->groupMuted[i] != 0) << "group " << i;
            // A muted group hands out the shared mute channel group in place of its own, so
            // whoever asks where to play is sent there without checking the flag.
            EXPECT_EQ(c.expected[i] ? memory->muteChannelGroup : memory->groupChannelGroups[i], mixer->GetGroupChannelGroup(d.groupGUIDs[i]));
        }
        // An unknown GUID gives null, which keeps it apart from a muted group.
        EXPECT_EQ(nullptr, mixer->GetGroupChannelGroup(QorvaGUID(9, 9, 9, 9)));
        // The mixers of earlier cases stay in the object list until TearDown; unloading ends the
        // runtime of each one here.
        mixer->Unload();
    }
}

TEST_F(AudioMixerFixture, SnapshotTransitionsFollowTheirCurvesAndExposedOverridesWinUntilCleared)
{
    AudioMixer* mixer = MakeMixer(data);
    float value = 0.0f;
    // Exposed parameters are read by name. An unknown name fails with a logged message, and a null
    // result pointer fails even for a name that exists.
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(-3.0f, value);
    EXPECT_FALSE(mixer->GetFloat("Nothing", &value));
    EXPECT_TRUE(Logged("Exposed name does not exist: Nothing"));
    EXPECT_FALSE(mixer->GetFloat("MusicVolume", nullptr));
    // To "Loud" in 1 s: MusicVolume by smooth step, CutOff jumps at the start, the rest linear.
    mixer->TransitionToSnapshot(Snapshot(mixer, "Loud"), 1.0f);
    // A quarter of the one-second transition has passed, so the progress is 0.25 and each value
    // follows its own curve from there.
    mixer->Update(0.25f);
    AudioMixerMemory* m = mixer->GetMemory();
    // Smooth step, 3t² - 2t³, at t = 0.25: 0.1875 - 0.03125 = 0.15625. MusicVolume goes from -3 to
    // 0, so it should stand at -2.53125.
    const float s = 3 * 0.0625f - 2 * 0.015625f;
    EXPECT_FLOAT_EQ(-3.0f + 3.0f * s, m->currentValues[2]);
    // Already at the target value although only a quarter of the time has passed.
    EXPECT_EQ(5000.0f, m->currentValues[8]);
    EXPECT_FLOAT_EQ(1.5f, m->currentValues[4]);  // 0 -> 6 dB linearly
    // The level moves linearly in decibels, from -80 to -60 after a quarter of the way, and not
    // linearly in gain.
    EXPECT_FLOAT_EQ(-80.0f + 80.0f * 0.25f, m->currentValues[9]);
    // Asking for the same snapshot again only changes the speed: 0.25 + 0.5 / 0.5 reaches the end.
    mixer->TransitionToSnapshot(Snapshot(mixer, "Loud"), 0.5f);
    // The sum would be 1.25. The progress is held at 1, so the values end exactly on the
    // snapshot's and don't run past them.
    mixer->Update(0.5f);
    EXPECT_EQ(0.0f, m->currentValues[2]);
    EXPECT_EQ(1.0f, m->transitionProgress);
    // An override wins from the next update on; cleared, GetFloat reads what the last update gave.
    EXPECT_TRUE(mixer->SetFloat("MusicVolume", -10.0f));
    // GetFloat gives the override at once, while currentValues takes it over in the next update.
    // Code that needs the new value must know which of the two it reads.
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(-10.0f, value);
    mixer->Update(0.1f);
    EXPECT_EQ(-10.0f, m->currentValues[2]);
    EXPECT_TRUE(mixer->ClearFloat("MusicVolume"));
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(-10.0f, value);
    mixer->Update(0.1f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    // Without the override the value falls back to what the reached snapshot, Loud, holds: 0 and
    // not Start's -3.
    EXPECT_EQ(0.0f, value);
    EXPECT_FALSE(mixer->ClearFloat("Missing"));
    // A reset reaches its snapshot in the next update.
    mixer->ResetToSnapshot(Snapshot(mixer, "Start"));
    // An update of zero seconds is enough, since a reset has no time to run through.
    mixer->Update(0.0f);
    EXPECT_EQ(-3.0f, m->currentValues[2]);
    EXPECT_EQ(22000.0f, m->currentValues[8]);
}

// Weights are divided by the sum of the positive ones, and those that are zero or negative drop
// out.
TEST_F(AudioMixerFixture, WeightedTransitionsBlendTheSnapshotsByTheirPositiveWeights)
{
    AudioMixer* mixer = MakeMixer(data);
    ASSERT_TRUE(mixer->EnsureRuntime());
    AudioMixerMemory* m = mixer->GetMemory();
    AudioMixerSnapshot* both[2] = {Snapshot(mixer, "Start"), Snapshot(mixer, "Loud")};
    struct Case
    {
        float weights[2];
        float musicVolume, cutOff;  // indices 2 and 8: Start -3 / 22000, Loud 0 / 5000
    };
    // For 1 and 3 the shares are 0.25 and 0.75: MusicVolume is 0.25 * -3 = -0.75, and CutOff is
    // 5500 + 3750 = 9250. With 2 and -5 only Start counts. With no positive weight there is
    // nothing to blend and the values become 0, not those of the previous case.
    const Case cases[] = {{{1, 3}, -0.75f, 9250.0f}, {{2, -5}, -3.0f, 22000.0f}, {{0, -1}, 0.0f, 0.0f}, {{0.5f, 0.5f}, -1.5f, 13500.0f}};
    for (const Case& c : cases)
    {
        mixer->TransitionToSnapshots(both, c.weights, 2, 0.0f);
        // The transition takes no time, so this update lands on the blend itself and the case
        // doesn't depend on the one before it.
        mixer->Update(0.0f);
        EXPECT_FLOAT_EQ(c.musicVolume, m->currentValues[2]) << c.weights[0] << " " << c.weights[1];
        EXPECT_FLOAT_EQ(c.cutOff, m->currentValues[8]);
    }
    // Halfway there, the blend is linear between where it was and the weighted target.
    const float weights[2] = {1, 0};
    mixer->TransitionToSnapshots(both, weights, 2, 2.0f);
    mixer->Update(1.0f);
    EXPECT_FLOAT_EQ(-2.25f, m->currentValues[2]);  // from -1.5 halfway to Start's -3
    // A snapshot missing from the constant among several: one error, the running transition goes on.
    AudioMixerSnapshot* stranger = Make<AudioMixerSnapshot>("Elsewhere");
    AudioMixerSnapshot* three[3] = {both[0], stranger, both[1]};
    const float threeWeights[3] = {1, 1, 1};
    // Emptied so that the message found below must come from the call that follows.
    LogLines().clear();
    mixer->TransitionToSnapshots(three, threeWeights, 3, 0.0f);
    EXPECT_TRUE(Logged("Snapshot name does not exist: Elsewhere"));
    mixer->Update(1.0f);
    // The two-second transition to Start had one second left, and this update finishes it at -3.
    // Had the refused blend taken over, its share of Loud's 0 would have pulled the value up.
    EXPECT_FLOAT_EQ(-3.0f, m->currentValues[2]);
}

// Curves from 0 to 10, so the expected number is ten times the curve's height.
TEST(AudioMixerRuntime, TheSixTransitionCurvesAndAnUnknownOne)
{
    struct Case
    {
        uint32_t type;
        float t, expected;
    };
    // Type 0 is linear. Type 1 is the smooth step and stays at the end past t = 1. Type 2 gives a
    // quarter at 0.5, as a square does, and type 3 a half at 0.25, as a square root does. Type 4
    // jumps once t is more than a tiny amount above 0, so 1e-10 still gives the start, and type 5
    // waits for t = 1. An unknown type gives 0 even at the end.
    const Case cases[] = {{0, 0.25f, 2.5f},        {0, 1.0f, 10.0f},  {1, 0.5f, 5.0f},          {1, 0.25f, 10.0f * 0.15625f},
                          {1, 1.5f, 10.0f},        {2, 0.5f, 2.5f},   {3, 0.25f, 5.0f},         {4, 0.0f, 0.0f},
                          {4, 1e-10f, 0.0f},       {4, 1e-6f, 10.0f}, {5, 0.999f, 0.0f},        {5, 1.0f, 10.0f},
                          {6, 0.5f, 0.0f},         {99, 1.0f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, InterpolateParameter(0.0f, 10.0f, c.t, c.type)) << c.type << " " << c.t;
    // Equal ends give the end whatever the curve.
    EXPECT_EQ(3.0f, InterpolateParameter(3.0f, 3.0f, 0.5f, 99));
}

// A mixer whose output goes into another one is of no use while that one sleeps, so waking has to
// follow the chain of outputs.
TEST_F(AudioMixerFixture, SuspendedRightAfterBuildAndWokenWithEveryMixerDownstreamWhenASourceStarts)
{
    AudioMixer* upstream = MakeMixer(data, "Upstream");
    AudioMixer* downstream = MakeMixer(data, "Downstream");
    upstream->SetOutputGroup(Group(downstream, 1));
    ASSERT_NE(nullptr, upstream->GetMemory());
    ASSERT_NE(nullptr, downstream->GetMemory());
    EXPECT_FALSE(HeadActive(upstream));
    EXPECT_FALSE(HeadActive(downstream));
    // A countdown of -1 marks the suspended state; an awake mixer counts frames down towards 0.
    EXPECT_EQ(-1, upstream->GetMemory()->vuFaderStates[0].wakeCountdown);
    // The upstream master now hangs under the downstream's Music group.
    ChannelGroup* parent = nullptr;
    upstream->GetMemory()->groupChannelGroups[0]->getParentGroup(&parent);
    EXPECT_EQ(downstream->GetMemory()->groupChannelGroups[1], parent);
    // A source starting into the upstream's Music group wakes both, and plays into that group.
    GameObject* go = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    go->AddComponentInternal(transform);
    AudioSource* source = NewObject<AudioSource>();
    source->Reset();
    // The output group is set before the object is activated and played, so the route is already
    // known when playing starts.
    source->m_OutputAudioMixerGroup = PPtr<Object>(Group(upstream, 1));
    go->AddComponentInternal(source);
    go->Activate();
    source->Play();
    EXPECT_TRUE(HeadActive(upstream));
    EXPECT_TRUE(HeadActive(downstream));
    ASSERT_NE(nullptr, source->GetWetGroup());
    parent = nullptr;
    source->GetWetGroup()->getParentGroup(&parent);
    // The source's own group hangs directly under the channel group of the mixer group it was
    // given, so that group's volume and effects reach it.
    EXPECT_EQ(upstream->GetMemory()->groupChannelGroups[1], parent);
    // This object is not in the fixture's list, so it is destroyed here, while the mixers it plays
    // into still exist.
    DestroyWithComponents(go);
    // Waking an awake mixer arms its countdown: one second of frames.
    AudioMixer::Unsuspend(upstream);
    // The master fader's processing lowers this count by the length of each block, as the fader
    // test below shows.
    EXPECT_EQ(48000, upstream->GetMemory()->vuFaderStates[0].wakeCountdown);
    // The threshold: 10^-8 at -80 dB by the fast approximation; exactly 0 without suspension.
    EXPECT_NEAR(1e-8, upstream->GetSuspendThreshold(), 1e-10);
    // The threshold above is a squared level: -80 dB is an amplitude of 10^-4, and its square is
    // 10^-8. With suspension off it is 0, and no squared level can lie below that.
    upstream->m_EnableSuspend = false;
    EXPECT_EQ(0.0f, upstream->GetSuspendThreshold());
}

// Each output is checked along the whole chain of mixers before it is set, since a ring would
// leave the channel groups without a top.
TEST_F(AudioMixerFixture, CircularRoutingIsRefusedAndTheOutputStaysAsItWas)
{
    AudioMixer* a = MakeMixer(data, "A");
    AudioMixer* b = MakeMixer(data, "B");
    AudioMixer* c = MakeMixer(data, "C");
    a->SetOutputGroup(Group(b, 2));
    b->SetOutputGroup(Group(c, 0));
    EXPECT_EQ(Group(b, 2)->GetInstanceID(), a->m_OutputGroup.GetInstanceID());
    LogLines().clear();
    c->SetOutputGroup(Group(a, 1));  // c -> a -> b -> c
    EXPECT_TRUE(Logged("Cannot set Output Mixer for AudioMixer: C, creates curcular routing."));
    // Instance ID 0 means no object: this mixer had no output before the refused call and still
    // has none.
    EXPECT_EQ(0, c->m_OutputGroup.GetInstanceID());
    LogLines().clear();
    // The shortest ring, a mixer playing into a group of its own. The earlier output into the
    // other mixer must survive the refusal.
    a->SetOutputGroup(Group(a, 3));  // its own group
    EXPECT_TRUE(Logged("Cannot set Output Mixer for AudioMixer: A, creates curcular routing."));
    EXPECT_EQ(Group(b, 2)->GetInstanceID(), a->m_OutputGroup.GetInstanceID());
    // Unloading b makes a, routed into it, unusable too.
    b->Unload();
    EXPECT_EQ(nullptr, a->GetConstant());
    LogLines().clear();
    // The call fails with a message; it does not bring the unloaded mixer back by itself.
    EXPECT_FALSE(a->SetFloat("MusicVolume", 1.0f));
    EXPECT_TRUE(Logged("Mixer is not initialized"));
}

// Checks when an effect's unit is bypassed: by a send level of 0 or by its group's bypass flag,
// with receives and embedded faders left running.
TEST_F(AudioMixerFixture, ASendAtLevelZeroIsBypassedAndEffectsOfABypassedGroupToo)
{
    AudioMixer* mixer = MakeMixer(data);
    ASSERT_TRUE(mixer->EnsureRuntime());
    AudioMixerMemory* m = mixer->GetMemory();
    // An effect without a unit is reported as a test failure and gives false, so the remaining
    // checks can still run.
    const auto bypassed = [&](int effect) {
        bool b = false;
        EXPECT_NE(nullptr, m->effectMemories[effect].dsp) << effect;
        if (m->effectMemories[effect].dsp)
            m->effectMemories[effect].dsp->getBypass(&b);
        return b;
    };
    // Start: the send's level is -80 dB (0): bypassed; the low-pass sits in a group that bypasses effects.
    EXPECT_EQ(0.0f, m->effectMemories[1].wetLevel);
    // The conversion gives exactly 0 at -80 dB and below, not a small rest, so the level can be
    // compared with 0 to decide this.
    EXPECT_TRUE(bypassed(1));
    EXPECT_TRUE(bypassed(0));
    EXPECT_FALSE(bypassed(2));  // a receive never is
    EXPECT_FALSE(bypassed(3));  // nor an embedded fader
    // Loud: the send at 0 dB runs.
    mixer->ResetToSnapshot(Snapshot(mixer, "Loud"));
    mixer->Update(0.0f);
    EXPECT_NEAR(1.0f, m->effectMemories[1].wetLevel, 1e-3f);
    EXPECT_FALSE(bypassed(1));
    // The embedded fader took Quiet's gain from its metering fader, which Quiet then does not get.
    EXPECT_TRUE(m->embeddedFaderStates[3].flags & kFaderApplyGain);
    // A gain applied in both places would count twice, so the fader in the effect chain replaces
    // this one.
    EXPECT_EQ(nullptr, m->vuFaderDSPs[3]);
    EXPECT_NE(nullptr, m->vuFaderDSPs[0]);
    // The low-pass received its parameters: cutoff and Q.
    float cutoff = 0;
    ASSERT_EQ(FMOD_OK, m->effectMemories[0].dsp->getParameter(0, &cutoff, nullptr, 0));
    // The value comes from Loud, which the mixer was reset to above. The group still bypasses this
    // effect, yet its parameters are passed on.
    EXPECT_EQ(5000.0f, cutoff);
}

// The same signals go through the C++ code in single precision and through a Python model in
// double precision; the outputs and the gains must agree closely.
TEST(AudioMixerRuntime, DuckVolumeFollowsTheDoublePrecisionModelOfItsFormula)
{
    // A 1 kHz tone at 0.3 ducked by a 100 Hz side chain at 0.8 that starts after 100 ms.
    const int rate = 48000, channels = 2, frames = 9600;
    std::vector<float> in(frames * channels), side(frames * channels), out(in.size());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            in[i * channels + c] = 0.3f * std::sin(2.0f * (float)M_PI * 1000.0f * i / rate);
            side[i * channels + c] = i < 4800 ? 0.0f : 0.8f * std::sin(2.0f * (float)M_PI * 100.0f * i / rate);
        }
    // The order is that of the parameter indices. Index 4 is the make-up gain of 3 dB, checked on
    // its own near the end, and index 6 is the side-chain mix.
    const float parameters[7] = {-20.0f, 4.0f, 0.01f, 0.05f, 3.0f, 6.0f, 0.9f};
    PluginEffectState state = {};
    state.samplerate = rate;
    ASSERT_EQ(0, DuckVolumeCreate(&state));
    for (int i = 0; i < 7; ++i)
        DuckVolumeSetFloatParameter(&state, i, parameters[i]);
    // Index 7 lies past the seven parameters. It is set before any processing, so an effect on the
    // sound would show up against the model, which doesn't get this value.
    DuckVolumeSetFloatParameter(&state, 7, 123.0f);  // ignored
    state.sidechainbuffer = side.data();
    // Two blocks: the envelope carries over.
    const int half = frames / 2 * channels;
    // The function takes a count of frames, 4800, while half counts samples, 4800 * 2 = 9600. The
    // pointers move by samples.
    DuckVolumeProcess(&state, in.data(), out.data(), frames / 2, channels, channels);
    // The side chain is a bare pointer for the current block, so it must move along with the
    // input. Left alone, the second block would hear the silent first half again and nothing would
    // be ducked.
    state.sidechainbuffer = side.data() + half;
    DuckVolumeProcess(&state, in.data() + half, out.data() + half, frames / 2, channels, channels);
    // Copied out before the release, which frees the state and clears the pointer to it.
    const DuckVolumeState duck = *static_cast<DuckVolumeState*>(state.effectdata);
    DuckVolumeRelease(&state);
    EXPECT_EQ(nullptr, state.effectdata);
    const std::string inPath = ScratchPath("duck_in.f32"), sidePath = ScratchPath("duck_side.f32"), outPath = ScratchPath("duck_out.f64");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before Python opens it.
    std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), (std::streamsize)(in.size() * 4));
    std::ofstream(sidePath, std::ios::binary).write(reinterpret_cast<const char*>(side.data()), (std::streamsize)(side.size() * 4));
    std::string command = "python3 '" + std::string(QORVA_SOURCE_DIR) + "/Runtime/Audio/Tests/duck_volume_model.py' '" + inPath + "' '" +
                          sidePath + "' '" + outPath + "' " + std::to_string(rate) + " " + std::to_string(channels);
    for (float p : parameters)
        command += " " + std::to_string(p);
    ASSERT_EQ(0, std::system(command.c_str()));
    const dynamic_array<uint8_t> model = ReadFile(outPath);
    // The model writes two runs of doubles: the output samples first, then a gain for each sample.
    // For 19200 samples that makes 38400 values.
    ASSERT_EQ(in.size() * 2 * sizeof(double), model.size());
    const double* expected = reinterpret_cast<const double*>(model.data());
    double worst = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
        worst = std::max(worst, std::fabs(out[i] - expected[i]));
    EXPECT_LT(worst, 1e-4);
    // Before the side chain the tone passes with the make-up gain; under it, it is ducked.
    const double lastGain = expected[in.size() * 2 - 1];
    // The state keeps the gain of the last frame, so it must match the model's last one. The
    // tolerance scales with the gain, which is small here.
    EXPECT_NEAR(lastGain, duck.gain, 1e-4 * lastGain);
    // Frame 4000 lies before the side chain starts at frame 4800, so the gain is the make-up
    // alone: 10^(3/20), about 1.41.
    EXPECT_NEAR(std::pow(10.0, 0.05 * 3.0), expected[in.size() + 4000 * channels], 1e-3);
    EXPECT_LT(lastGain, 0.5);
}

// The units are looked up by name in a table of plug-in definitions. The call returns a reference,
// so an unknown name gives a definition without a process function, and callers must test for
// that.
TEST(AudioMixerRuntime, TheInternalUnitsAreDefinedAsPlugInEffects)
{
    const PluginEffectDefinition& duck = GetMixerUnitDefinition("Duck Volume");
    EXPECT_EQ(136u, duck.reserved[0]);
    EXPECT_EQ(64u, duck.reserved[1]);
    EXPECT_EQ(1u, duck.flags);
    // Stops the test if the count is off, since the lines below read definitions by index up to 6.
    ASSERT_EQ(7u, duck.paramdefcount);
    EXPECT_STREQ("Sidechain Mix", duck.paramdefs[6].name);
    EXPECT_EQ(1.0f, duck.paramdefs[6].max);
    float extra = 0;
    // The reserved space is typed otherwise but holds a float in its first four bytes; memcpy
    // reads it without breaking the aliasing rules.
    std::memcpy(&extra, duck.paramdefs[6].reserved, 4);
    EXPECT_EQ(100.0f, extra);
    EXPECT_STREQ("Make-up Gain", duck.paramdefs[4].name);
    EXPECT_EQ(40.0f, duck.paramdefs[4].max);
    EXPECT_EQ(1u, GetMixerUnitDefinition("Receive").flags);
    EXPECT_EQ(0u, GetMixerUnitDefinition("Send").flags);
    EXPECT_NE(nullptr, GetMixerUnitDefinition("VUFader").process);
    EXPECT_EQ(nullptr, GetMixerUnitDefinition("Unknown").process);
}

// Covers a gain ramp, the countdown, the unity case and metering, with one plug-in state that is
// pointed at two fader states in turn.
TEST(AudioMixerRuntime, TheFaderRampsToItsTargetOverOneBlockAndTracksTheLevel)
{
    AudioMixerFaderState fader = {};
    InitFaderState(fader, 48000.0f);
    fader.flags = kFaderApplyGain | kFaderLevelTracking;
    fader.targetGain = 0.5f;
    fader.wakeCountdown = 1500;
    PluginEffectState state = {};
    state.effectdata = &fader;
    // The input is 1.0 throughout, so each output sample is the gain itself.
    std::vector<float> in(1024 * 2, 1.0f), out(in.size());
    FaderProcess(&state, in.data(), out.data(), 1024, 2, 2);
    for (int i = 0; i < 1024; i += 97)
    {
        // The gain starts at 0 and grows by 0.5 / 1024 a frame: at frame 512 it would be 0.25. The
        // target is reached just after the last frame, so the next block starts exactly on it.
        EXPECT_NEAR(0.5f * i / 1024.0f, out[i * 2], 1e-6f) << i;
        EXPECT_EQ(out[i * 2], out[i * 2 + 1]);
    }
    EXPECT_NEAR(0.5f, fader.currentGain, 1e-6f);
    EXPECT_GT(fader.level, 0.0f);
    // One block of 1024 frames leaves 1500 - 1024 = 476. The second block is longer than that
    // rest.
    EXPECT_EQ(476, fader.wakeCountdown);
    FaderProcess(&state, in.data(), out.data(), 1024, 2, 2);
    EXPECT_EQ(0, fader.wakeCountdown);  // never below 0
    EXPECT_NEAR(0.5f, out[2047], 1e-6f);
    // At unity the input passes unchanged.
    fader.targetGain = 1.0f;
    fader.currentGain = 0.25f;
    FaderProcess(&state, in.data(), out.data(), 1024, 2, 2);
    EXPECT_EQ(1.0f, out[0]);
    // No ramp is run at a target of 1: the first sample would otherwise be 0.25. The stored gain
    // is left where it was and doesn't move to the target.
    EXPECT_EQ(0.25f, fader.currentGain);
    // Metering a steady 0.5: the peak holds it, the mean square climbs towards 0.25 by its one-pole filter.
    AudioMixerFaderState meter = {};
    InitFaderState(meter, 48000.0f);
    meter.flags = kFaderMetering;
    state.effectdata = &meter;
    std::fill(in.begin(), in.end(), 0.5f);
    FaderProcess(&state, in.data(), out.data(), 1024, 2, 2);
    // With metering alone the samples are copied bit for bit, although the gain fields hold
    // values.
    EXPECT_EQ(in, out);
    EXPECT_EQ(0.5f, meter.maxPeak);
    EXPECT_EQ(0.5f, meter.maxPeakHold);
    const double c = meter.meanSquareCoefficient;
    // The filter moves by c times the distance to 0.25 on each frame. Starting from 0, the
    // distance left after n frames is 0.25 * (1 - c)^n, here with n = 1024.
    EXPECT_NEAR(0.25 * (1.0 - std::pow(1.0 - c, 1024.0)), meter.maxMeanSquare, 1e-4);
    EXPECT_EQ(meter.maxMeanSquare, meter.maxMeanSquareHold);
    EXPECT_EQ(meter.holdTime, meter.channelMeters[1].peakHoldCounter + 1023);  // set at the first frame, counted down since
}

// The batch function must give the same bits as the single one, since the mixer's results must not
// depend on which of the two converted a level.
TEST(AudioMixerRuntime, TheBatchConversionGivesEveryLevelTheSingleConversionsGain)
{
    // Chosen for the edges: the cut at -80 dB from both sides, values far outside the useful
    // range, infinities and NaN. The loop below adds an even sweep from -100 to about 21 dB.
    std::vector<float> levels = {-1000.0f, -80.0f, -79.999f, -60.0f, -6.0206f, 0.0f, 3.5f, 20.0f, 200.0f, 1000.0f,
                                 NAN,      INFINITY, -INFINITY, -40.25f, 12.0f, -0.001f, 0.001f};
    for (int i = 0; i < 200; ++i)
        levels.push_back(-100.0f + 0.61f * (float)i);
    // The whole list has 17 + 200 = 217 levels. Neither 217 nor 3 nor 5 divides by four, so a loop
    // working on four at a time is left with a remainder; 0 must write nothing.
    for (size_t count : {levels.size(), (size_t)3, (size_t)5, (size_t)0})
    {
        // One element more than needed, filled with -1, which no gain can be, so a write past the
        // end is seen.
        std::vector<float> gains(count + 1, -1.0f);
        DecibelsToLinear(levels.data(), gains.data(), count);
        for (size_t i = 0; i < count; ++i)
        {
            const float single = DecibelToLinear(levels[i]);
            // NaN is unequal to itself, so it needs its own test; other results must be equal
            // without a tolerance.
            EXPECT_TRUE(single == gains[i] || (std::isnan(single) && std::isnan(gains[i]))) << levels[i] << ": " << single << " vs " << gains[i];
        }
        EXPECT_EQ(-1.0f, gains[count]);  // nothing written past the end
    }
}

TEST(AudioMixerAsset, GroupsAndSnapshotsTakeANewGUIDOnlyWhenTheAwakeModeAsksForIt)
{
    AudioMixerGroup* group = NewObject<AudioMixerGroup>();
    AudioMixerSnapshot* snapshot = NewObject<AudioMixerSnapshot>();
    const QorvaGUID stored(1, 2, 3, 4);
    // Both objects start with the same GUID, so that the final check can show that new ones are
    // made separately.
    group->m_GroupID = snapshot->m_SnapshotID = stored;
    for (int mode : {kDefaultAwakeFromLoad, kDidLoadFromDisk, kInstantiateOrCreateFromCodeAwakeFromLoad, kDidLoadThreaded, kActivateAwakeFromLoad})
    {
        group->AwakeFromLoad((AwakeFromLoadMode)mode);
        snapshot->AwakeFromLoad((AwakeFromLoadMode)mode);
        EXPECT_EQ(stored, group->m_GroupID) << mode;
        EXPECT_EQ(stored, snapshot->m_SnapshotID) << mode;
    }
    group->AwakeFromLoad((AwakeFromLoadMode)4);
    // The mode is tested as a bit: 4 asks for a new GUID also when it comes together with another
    // flag.
    snapshot->AwakeFromLoad((AwakeFromLoadMode)(4 | kDidLoadFromDisk));
    EXPECT_NE(stored, group->m_GroupID);
    EXPECT_NE(stored, snapshot->m_SnapshotID);
    EXPECT_TRUE(group->m_GroupID.IsValid());
    EXPECT_NE(group->m_GroupID, snapshot->m_SnapshotID);
    DestroySingleObject(group);
    DestroySingleObject(snapshot);
}

namespace
{
// A game object holding the components given, activated.
GameObject* HoldAndActivate(std::initializer_list<Qorva::Component*> components)
{
    GameObject* go = NewObject<GameObject>();
    go->AddComponentInternal(NewObject<Transform>());
    // The components are attached before the object is activated, so each finds its neighbours
    // there when it awakes; a filter needs this to find its source.
    for (Qorva::Component* component : components)
        go->AddComponentInternal(component);
    go->Activate();
    return go;
}
}  // namespace

// A restart closes the kit that owns the units, reverbs and channel groups, so components must
// drop or replace the pointers they hold. The test follows them through restart, replay, unload
// and quit.
TEST_F(AudioMixerFixture, ARestartLeavesNoComponentHoldingAUnitOrReverbOfTheClosedKitAndPlayUnloadAndQuitGoOn)
{
    AudioMixer* mixer = MakeMixer(data);
    AudioClip* clip = Make<AudioClip>("tone");
    ASSERT_TRUE(clip->CreateUserSound("tone", 48000, 1, 48000, false));
    // A source playing into the mixer's Music group through a low-pass filter; a zone playing and a
    // zone disabled after it made its reverb; a filter beside no source.
    AudioSource* source = NewObject<AudioSource>();
    source->Reset();
    source->m_AudioClip = PPtr<AudioClip>(clip);
    source->m_OutputAudioMixerGroup = PPtr<Object>(Group(mixer, 1));
    AudioLowPassFilter* lowPass = NewObject<AudioLowPassFilter>();
    lowPass->Reset();
    GameObject* played = HoldAndActivate({source, lowPass});
    AudioReverbZone* zone = NewObject<AudioReverbZone>();
    zone->Reset();
    AudioReverbZone* quiet = NewObject<AudioReverbZone>();
    quiet->Reset();
    GameObject* zones = HoldAndActivate({zone, quiet});
    quiet->SetEnabled(false);
    AudioHighPassFilter* alone = NewObject<AudioHighPassFilter>();
    alone->Reset();
    GameObject* lone = HoldAndActivate({alone});
    source->Play();
    manager->Update();
    // These checks make sure there is something to lose. Without them, components that held
    // nothing from the start would pass the checks after the restart.
    ASSERT_TRUE(source->IsPlaying());
    ASSERT_NE(nullptr, lowPass->GetDSP());
    ASSERT_NE(nullptr, alone->GetDSP());
    ASSERT_NE(nullptr, quiet->GetKitReverb());
    ASSERT_NE(nullptr, mixer->GetMemory());

    AudioConfiguration configuration = manager->GetConfiguration();
    configuration.sampleRate = 44100;
    // The changed sample rate goes in through a restart of the audio system, which is why pointers
    // taken before this line must not be used after it.
    ASSERT_TRUE(manager->ResetConfiguration(configuration));
    // Whatever a component still holds is a unit or reverb of the running kit (or nothing).
    auto* kit = static_cast<AudioKit::SystemImpl*>(Kit()->m_Inner);
    // The pointer is only compared with the list of living units and not followed, so one left
    // over from the closed kit is caught without touching freed memory.
    auto liveUnit = [&](AudioKit::DSP* dsp) { return !dsp || std::find(kit->m_DSPs.begin(), kit->m_DSPs.end(), dsp) != kit->m_DSPs.end(); };
    auto liveReverb = [&](AudioKit::Reverb* reverb) {
        return !reverb || std::find(kit->m_Reverbs.begin(), kit->m_Reverbs.end(), reverb) != kit->m_Reverbs.end();
    };
    EXPECT_TRUE(liveUnit(lowPass->GetDSP()));
    EXPECT_TRUE(liveUnit(alone->GetDSP()));
    EXPECT_TRUE(liveReverb(quiet->GetKitReverb()));
    EXPECT_NE(nullptr, zone->GetKitReverb());  // the playing zone has its reverb again
    EXPECT_TRUE(liveReverb(zone->GetKitReverb()));
    EXPECT_FALSE(source->IsPlaying());
    // The wet group belonged to the closed kit; keeping it would make the next Play attach sounds
    // to something that is gone.
    EXPECT_EQ(nullptr, source->GetWetGroup());

    // Playing again (a clip made by a script does not outlive the kit: a new one) builds the route
    // anew: the filter's unit on the source's wet group, under the mixer's rebuilt Music group.
    AudioClip* again = Make<AudioClip>("again");
    ASSERT_TRUE(again->CreateUserSound("again", 44100, 1, 44100, false));
    source->m_AudioClip = PPtr<AudioClip>(again);
    source->Play();
    manager->Update();
    EXPECT_TRUE(source->IsPlaying());
    ASSERT_NE(nullptr, lowPass->GetDSP());
    EXPECT_TRUE(liveUnit(lowPass->GetDSP()));
    // The test doesn't build the mixer's runtime itself: by the time the source has started and
    // the manager has updated, it must exist again.
    ASSERT_NE(nullptr, mixer->GetMemory());
    ASSERT_NE(nullptr, source->GetWetGroup());
    AudioKit::ChannelGroup* parent = nullptr;
    source->GetWetGroup()->getParentGroup(&parent);
    EXPECT_EQ(mixer->GetMemory()->groupChannelGroups[1], parent);
    // The scene unloads, then the player quits with the lone filter and the zones still there.
    DestroyWithComponents(played);
    // The lone filter and the zones are still alive here, so the manager's cleanup has to make
    // them let go of their units before the system goes.
    manager->MainThreadCleanup();
    EXPECT_EQ(nullptr, alone->GetDSP());
    EXPECT_EQ(nullptr, quiet->GetKitReverb());
    // These objects are destroyed after the cleanup, so their own teardown must work with no unit
    // or reverb left to release.
    DestroyWithComponents(zones);
    DestroyWithComponents(lone);
}
