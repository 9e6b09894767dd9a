// 3D reverb zones: a click's room effect is heard inside a zone, fades with the zone's weight
// between its two distances, is silent outside every zone and for a channel that sends nothing;
// the zones' properties blend by weight.
#include "Platform/AudioKit/KitObjects.h"
#include "Platform/AudioKit/Tests/KitTestSupport.h"

#include <cmath>

using namespace AudioKit;
using namespace KitTest;

namespace
{
FMOD_REVERB_PROPERTIES Hall(float decay)
{
    FMOD_REVERB_PROPERTIES p = {};
    p.Environment = 7;
    p.EnvDiffusion = 1.0f;
    p.Room = 0;
    p.RoomHF = 0;
    p.DecayTime = decay;
    p.DecayHFRatio = 1.0f;
    p.DecayLFRatio = 1.0f;
    p.Reflections = -10000;
    p.ReflectionsDelay = 0.02f;
    p.Reverb = 0;
    p.ReverbDelay = 0.03f;
    p.ModulationTime = 0.25f;
    p.HFReference = 5000.0f;
    p.LFReference = 250.0f;
    p.Diffusion = 100.0f;
    p.Density = 100.0f;
    p.Flags = 0x3f;
    return p;
}

struct Run
{
    float listenerDistance = 0.0f;  // from the zone's centre, along x
    bool zone = true;
    bool zoneActive = true;
    int channelRoom = 0;  // the channel's send level in mB
};

// Plays a one-sample click at 0.9 with the zone (minimum 2, maximum 6) at the origin and returns
// the energy of everything mixed after the click's own frame.
double TailEnergy(const Run& run, const std::string& name)
{
    const std::string path = ScratchFolder() + "/" + name + ".wav";
    System* system = MakeWavSystem(path, 48000, 1024);
    EXPECT_NE(nullptr, system);
    if (!system)
        return -1.0;
    const FMOD_VECTOR listener = {run.listenerDistance, 0, 0};
    EXPECT_EQ(FMOD_OK, system->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr));
    Reverb* zone = nullptr;
    if (run.zone)
    {
        EXPECT_EQ(FMOD_OK, system->createReverb(&zone));
        const FMOD_VECTOR origin = {0, 0, 0};
        EXPECT_EQ(FMOD_OK, zone->set3DAttributes(&origin, 2.0f, 6.0f));
        const FMOD_REVERB_PROPERTIES hall = Hall(0.5f);
        EXPECT_EQ(FMOD_OK, zone->setProperties(&hall));
        EXPECT_EQ(FMOD_OK, zone->setActive(run.zoneActive));
    }
    UserSamples click{std::vector<float>(4800, 0.0f)};
    click.samples[0] = 0.9f;
    Sound* sound = MakeUserSound(system, click, 1, 48000);
    Channel* channel = nullptr;
    EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    FMOD_REVERB_CHANNELPROPERTIES send = {};
    send.Room = run.channelRoom;
    EXPECT_EQ(FMOD_OK, channel->setReverbProperties(&send));
    EXPECT_EQ(FMOD_OK, channel->setPaused(false));
    for (int i = 0; i < 30; ++i)  // 0.64 s
        EXPECT_EQ(FMOD_OK, system->update());
    if (zone)
    {
        EXPECT_EQ(FMOD_OK, zone->release());
    }
    system->release();
    const std::vector<int16_t> mixed = ReadWithSox(path);
    EXPECT_EQ(30u * 1024 * 2, mixed.size());
    double energy = 0.0;
    for (size_t i = 2; i < mixed.size(); ++i)
        energy += (double)mixed[i] * mixed[i];
    return energy;
}
}  // namespace

TEST(KitReverbZones, TheRoomEffectFollowsTheListenersPlaceInTheZone)
{
    const double inside = TailEnergy({0.0f}, "zone-inside");
    const double edge = TailEnergy({2.0f}, "zone-at-minimum");
    const double halfway = TailEnergy({4.0f}, "zone-halfway");
    const double outside = TailEnergy({6.5f}, "zone-outside");
    const double none = TailEnergy({0.0f, false}, "no-zone");
    const double inactive = TailEnergy({0.0f, true, false}, "zone-inactive");
    const double noSend = TailEnergy({0.0f, true, true, -10000}, "channel-without-send");
    const double halfSend = TailEnergy({0.0f, true, true, -602}, "channel-half-send");
    EXPECT_GT(inside, 1e7);  // a tail well above the 16-bit floor
    EXPECT_NEAR(1.0, edge / inside, 0.01);  // full weight up to the minimum distance
    // Weight 0.5 halves the room level: a quarter of the tail's energy (16-bit rounding aside).
    EXPECT_NEAR(0.25, halfway / inside, 0.02);
    EXPECT_NEAR(0.25, halfSend / inside, 0.02);  // -602 mB is half the amplitude
    EXPECT_EQ(0.0, outside);
    EXPECT_EQ(0.0, none);
    EXPECT_EQ(0.0, inactive);
    EXPECT_EQ(0.0, noSend);
}

TEST(KitReverbZones, OverlappingZonesBlendByWeightAndInactiveZonesDoNotCount)
{
    SystemImpl system;
    ReverbImpl near(&system), far(&system), off(&system);
    near.m_Properties = Hall(1.0f);
    far.m_Properties = Hall(3.0f);
    far.m_Properties.Room = -1000;
    off.m_Properties = Hall(9.0f);
    off.m_Active = false;
    near.m_Position = {0, 0, 0};
    far.m_Position = {10, 0, 0};
    off.m_Position = {0, 0, 0};
    near.m_Min = far.m_Min = off.m_Min = 2.0f;
    near.m_Max = far.m_Max = off.m_Max = 10.0f;
    const std::vector<ReverbImpl*> zones = {&near, &far, &off};
    struct Case
    {
        float x;
        float decay;
        int room;
        int environment;
    };
    // At 4: weights 6/8 and 4/8 (the nearer zone's environment); at -1: 1 and 0 (past far's
    // maximum); at 20: none, the "off" properties.
    const Case cases[] = {{4.0f, (6 * 1.0f + 4 * 3.0f) / 10, -400, 7}, {-1.0f, 1.0f, 0, 7}, {20.0f, 1.0f, -10000, -1}};
    for (const Case& c : cases)
    {
        const FMOD_REVERB_PROPERTIES p = BlendReverbZones(zones, FMOD_VECTOR{c.x, 0, 0});
        EXPECT_NEAR(c.decay, p.DecayTime, 1e-5f) << c.x;
        EXPECT_EQ(c.room, p.Room) << c.x;
        EXPECT_EQ(c.environment, p.Environment) << c.x;
    }
    // A lone zone's weight below 1 lowers its room level: 0.25 is -1204 mB.
    const std::vector<ReverbImpl*> lone = {&near};
    EXPECT_EQ(-1204, BlendReverbZones(lone, FMOD_VECTOR{8.0f, 0, 0}).Room);
    // Bad distances are refused and leave the zone as it was.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, near.set3DAttributes(nullptr, 3.0f, 1.0f));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, near.set3DAttributes(nullptr, -1.0f, 1.0f));
    EXPECT_EQ(2.0f, near.m_Min);
}
