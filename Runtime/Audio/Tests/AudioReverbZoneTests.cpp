// AudioReverbZone: defaults, clamps and stored order; presets against the fields; the zone's kit
// reverb through enabling, disabling, a sound-system restart and destruction.
#include "Audio/AudioManager.h"
#include "Audio/AudioReverbZone.h"
#include "Audio/ReverbPresets.h"
#include "Audio/Tests/AudioTestSupport.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Platform/AudioKit/KitObjects.h"
#include "Serialization/TypeTree.h"

#include <gtest/gtest.h>

using namespace AudioKit;
using namespace AudioTest;

namespace
{
class AudioReverbZones : public AudioManagerFixture
{
protected:
    void SetUp() override
    {
        AudioManagerFixture::SetUp();
        UseWavOutput(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav");
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, manager->GetFMODSystem());
    }
    void TearDown() override
    {
        if (go)
            DestroyWithComponents(go);
        AudioManagerFixture::TearDown();
    }
    // An active zone at `position` on a game object of its own.
    AudioReverbZone* MakeZone(const Vector3f& position, int preset = 1)
    {
        go = NewObject<GameObject>();
        Transform* transform = NewObject<Transform>();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        AudioReverbZone* zone = NewObject<AudioReverbZone>();
        zone->Reset();
        zone->m_ReverbPreset = preset;
        zone->ApplyPreset();
        go->AddComponentInternal(zone);
        go->Activate();
        return zone;
    }
    static FMOD_REVERB_PROPERTIES Sent(AudioReverbZone* zone)
    {
        FMOD_REVERB_PROPERTIES p = {};
        EXPECT_NE(nullptr, zone->GetKitReverb());
        if (zone->GetKitReverb())
            zone->GetKitReverb()->getProperties(&p);
        return p;
    }
    GameObject* go = nullptr;
};
}  // namespace

TEST_F(AudioReverbZones, ANewZoneHoldsTheGenericPresetAndStoresItsFieldsInOrder)
{
    AudioReverbZone* zone = NewObject<AudioReverbZone>();
    EXPECT_EQ(10.0f, zone->m_MinDistance);
    EXPECT_EQ(15.0f, zone->m_MaxDistance);
    EXPECT_EQ(1, zone->m_ReverbPreset);
    EXPECT_EQ(-1000, zone->m_Room);
    EXPECT_EQ(-100, zone->m_RoomHF);
    EXPECT_FLOAT_EQ(1.49f, zone->m_DecayTime);
    EXPECT_FLOAT_EQ(0.83f, zone->m_DecayHFRatio);
    EXPECT_EQ(-2602, zone->m_Reflections);
    EXPECT_EQ(200, zone->m_Reverb);
    EXPECT_EQ(0.0f, zone->m_RoomRolloffFactor);
    TypeTree tree;
    GenerateTypeTree(*zone, tree, 0);
    std::vector<std::string> names;
    for (size_t i = 1; i < tree.GetNodeCount(); ++i)
        if (tree.GetNode(i).m_Level == 1)
            names.push_back(tree.GetString(tree.GetNode(i).m_NameStrOffset));
    const std::vector<std::string> expected = {"m_MinDistance",    "m_MaxDistance",  "m_ReverbPreset", "m_Room",        "m_RoomHF",
                                               "m_DecayTime",      "m_DecayHFRatio", "m_Reflections",  "m_ReflectionsDelay", "m_Reverb",
                                               "m_ReverbDelay",    "m_HFReference",  "m_RoomRolloffFactor", "m_Diffusion", "m_Density",
                                               "m_LFReference",    "m_RoomLF"};
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(names.end() - (long)expected.size(), names.end()));

    // The clamps: a negative minimum becomes 0, a maximum below the minimum is raised to it.
    struct Clamp
    {
        float minimum, maximum, expectedMinimum, expectedMaximum;
    };
    for (const Clamp& c : {Clamp{-3, 5, 0, 5}, Clamp{20, 15, 20, 20}, Clamp{-1, -2, 0, 0}})
    {
        zone->m_MinDistance = c.minimum;
        zone->m_MaxDistance = c.maximum;
        zone->CheckConsistency();
        EXPECT_EQ(c.expectedMinimum, zone->m_MinDistance);
        EXPECT_EQ(c.expectedMaximum, zone->m_MaxDistance);
    }
    zone->m_Room = 5;
    zone->m_Reflections = 3000;
    zone->m_DecayTime = 50;
    zone->m_HFReference = 10;
    zone->m_LFReference = 5000;
    zone->m_RoomRolloffFactor = 11;
    zone->CheckConsistency();
    EXPECT_EQ(0, zone->m_Room);
    EXPECT_EQ(1000, zone->m_Reflections);
    EXPECT_EQ(20.0f, zone->m_DecayTime);
    EXPECT_EQ(1000.0f, zone->m_HFReference);
    EXPECT_EQ(1000.0f, zone->m_LFReference);
    EXPECT_EQ(10.0f, zone->m_RoomRolloffFactor);
    DestroySingleObject(zone);
}

TEST_F(AudioReverbZones, PresetsSpeakForTheReverbAndTheUserPresetLetsTheFieldsSpeak)
{
    AudioReverbZone* zone = MakeZone(Vector3f(1, 2, 3));
    ASSERT_NE(nullptr, zone->GetKitReverb());
    FMOD_VECTOR position = {};
    float minimum = 0, maximum = 0;
    zone->GetKitReverb()->get3DAttributes(&position, &minimum, &maximum);
    EXPECT_EQ(2.0f, position.y);
    EXPECT_EQ(10.0f, minimum);
    EXPECT_EQ(15.0f, maximum);
    EXPECT_EQ(-1000, Sent(zone).Room);

    // Preset 1: a script's room changes the field, the reverb keeps the generic row.
    zone->SetProperty(&AudioReverbZone::m_Room, -3000);
    EXPECT_EQ(-3000, zone->m_Room);
    EXPECT_EQ(-1000, Sent(zone).Room);
    // The user preset: the field reaches the reverb at once, with the fixed parts of the record.
    zone->SetReverbPreset(kReverbUserPreset);
    zone->SetProperty(&AudioReverbZone::m_Room, -2500);
    FMOD_REVERB_PROPERTIES user = Sent(zone);
    EXPECT_EQ(-2500, user.Room);
    EXPECT_EQ(-1, user.Environment);
    EXPECT_EQ(0x33fu, user.Flags);
    EXPECT_EQ(0.25f, user.ModulationTime);
    // The same preset again changes nothing; another rewrites the fields and reaches the reverb.
    zone->SetReverbPreset(kReverbUserPreset);
    EXPECT_EQ(-2500, zone->m_Room);
    zone->m_RoomRolloffFactor = 4;
    zone->SetReverbPreset(9);  // cave
    EXPECT_FLOAT_EQ(2.91f, zone->m_DecayTime);
    EXPECT_EQ(0.0f, zone->m_RoomRolloffFactor);
    EXPECT_FLOAT_EQ(2.91f, Sent(zone).DecayTime);
    // Preset 0 sends environment -1 and room -10000.
    zone->SetReverbPreset(0);
    EXPECT_EQ(-1, Sent(zone).Environment);
    EXPECT_EQ(-10000, Sent(zone).Room);
    // The minimum above the maximum raises the maximum, and the reverb hears both.
    zone->SetMinDistance(30);
    zone->GetKitReverb()->get3DAttributes(&position, &minimum, &maximum);
    EXPECT_EQ(30.0f, minimum);
    EXPECT_EQ(30.0f, maximum);
    // A user-preset zone loaded from data keeps its fields but loses its room rolloff.
    AudioReverbZone* loaded = NewObject<AudioReverbZone>();
    loaded->m_ReverbPreset = kReverbUserPreset;
    loaded->m_Room = -1234;
    loaded->m_RoomRolloffFactor = 3;
    loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(-1234, loaded->m_Room);
    EXPECT_EQ(0.0f, loaded->m_RoomRolloffFactor);
    DestroySingleObject(loaded);
}

TEST_F(AudioReverbZones, TheReverbFollowsTheZoneThroughDisablingARestartAndDestruction)
{
    AudioReverbZone* zone = MakeZone(Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, zone->GetKitReverb());
    ASSERT_EQ(1u, manager->GetReverbZones().size());
    bool active = false;
    zone->GetKitReverb()->getActive(&active);
    EXPECT_TRUE(active);
    // The system's reverb unit exists and hangs off the sound card.
    auto* system = static_cast<SystemImpl*>(static_cast<KitRecording::RecordingSystem*>(manager->GetFMODSystem())->m_Inner);
    ASSERT_NE(nullptr, system->m_SFXReverb);

    // Disabled: inactive, out of the list; enabled again: active and listed.
    zone->SetEnabled(false);
    zone->GetKitReverb()->getActive(&active);
    EXPECT_FALSE(active);
    EXPECT_TRUE(manager->GetReverbZones().empty());
    zone->SetEnabled(true);
    zone->GetKitReverb()->getActive(&active);
    EXPECT_TRUE(active);

    // The sound system closes and comes back: the listed zone gets a new reverb.
    manager->ReinitializeFMOD();
    ASSERT_NE(nullptr, zone->GetKitReverb());
    EXPECT_EQ(-1000, Sent(zone).Room);
    system = static_cast<SystemImpl*>(static_cast<KitRecording::RecordingSystem*>(manager->GetFMODSystem())->m_Inner);
    EXPECT_EQ(1u, system->m_Reverbs.size());

    // Destroyed: its reverb goes and it leaves the list.
    GameObject::RemoveComponentFromGameObjectInternal(*zone);
    zone->SetEnabled(false);
    DestroySingleObject(zone);
    EXPECT_TRUE(manager->GetReverbZones().empty());
    EXPECT_TRUE(system->m_Reverbs.empty());
}
