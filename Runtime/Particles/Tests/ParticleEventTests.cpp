// Delivering a step's events on lists the test fills: one pair of collision messages per receiving
// component whatever its number of records, receivers that are gone or are no component skipped,
// the script copies of a receiver's records and of a trigger row (live slots only), and a trigger
// callback whose expired particles are removed, exactly those, with their death requests executed.
#include "Particles/Tests/ParticleTestSupport.h"

#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace particleeventtests
{
namespace
{
struct ParticleEventTest : ::testing::Test
{
    ScopedParticleClock clock;
    ParticleEventTest() { ParticleTestMessages().clear(); }
    ~ParticleEventTest() override { DestroyParticleSystemObjects(); }
};

ParticleSystem& Quiet(const char* name)
{
    ParticleSystem& s = CreateParticleSystemObject(name);
    s.Stop();
    s.Clear();
    s.RemoveFromManager();
    return s;
}

ParticleCollisionEvent Hit(int32_t receiver, float x)
{
    ParticleCollisionEvent e;
    e.intersection = Vector3f(x, 0, 0);
    e.normal = Vector3f(0, 1, 0);
    e.velocity = Vector3f(0, -1, 0);
    e.colliderInstanceID = receiver;
    e.receiverInstanceID = receiver;
    return e;
}

void FillParticles(ParticleSystem& s, int n)
{
    std::vector<Particle> records(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        Particle& p = records[size_t(k)];
        std::memset(static_cast<void*>(&p), 0, sizeof(p));
        p.position = Vector3f(float(k), 0, 0);
        p.size = Vector3f(1, 1, 1);
        p.color = 0xFFFFFFFFu;
        p.startLifetime = 2.0f;
        p.remainingLifetime = 1.0f;
        p.randomSeed = 100u + uint32_t(k);
    }
    s.SetParticles(records.data(), n);
}
}  // namespace

TEST_F(ParticleEventTest, CollisionMessagesGoOncePerReceiver)
{
    ParticleSystem& emitter = Quiet("emitter");
    ParticleSystem& first = Quiet("first receiver");
    ParticleSystem& second = Quiet("second receiver");
    const int32_t a = first.GetInstanceID(), b = second.GetInstanceID();
    // An id no object has, and the id of a game object (no component): both skipped.
    const int32_t missing = 987654321, notComponent = emitter.GetGameObject().GetInstanceID();
    std::vector<ParticleCollisionEvent> events = {Hit(a, 1), Hit(a, 2), Hit(a, 3), Hit(b, 4), Hit(b, 5), Hit(missing, 6), Hit(notComponent, 7)};
    std::sort(events.begin(), events.end(),
              [](const ParticleCollisionEvent& x, const ParticleCollisionEvent& y) { return x.receiverInstanceID < y.receiverInstanceID; });
    dynamic_array<ParticleCollisionEvent>& list = emitter.GetParticleBuffer().GetCollisionEvents();
    for (const ParticleCollisionEvent& e : events)
        list.push_back(e);

    emitter.GetCollisionModule().enabled = true;
    emitter.GetCollisionModule().collisionMessages = true;
    emitter.FinishUpdate();
    const std::vector<ParticleMessageRecord>& got = ParticleTestMessages();
    ASSERT_EQ(4u, got.size());
    std::multiset<std::pair<GameObject*, GameObject*>> pairs;
    for (const ParticleMessageRecord& m : got)
    {
        EXPECT_EQ(kParticleCollisionEvent.messageID, m.messageIndex);
        pairs.insert({m.receiver, m.data});
    }
    GameObject* e = &emitter.GetGameObject();
    GameObject* ga = &first.GetGameObject();
    GameObject* gb = &second.GetGameObject();
    const std::multiset<std::pair<GameObject*, GameObject*>> expected = {{e, ga}, {ga, e}, {e, gb}, {gb, e}};
    EXPECT_EQ(expected, pairs);

    // The script copy of a receiver's records: its run, at most the maximum, in list order.
    ParticleCollisionEvent out[8];
    ASSERT_EQ(2, emitter.GetCollisionEvents(ga->GetInstanceID(), out, 2));
    EXPECT_EQ(1.0f, out[0].intersection.x);
    EXPECT_EQ(2.0f, out[1].intersection.x);
    EXPECT_EQ(3, emitter.GetCollisionEvents(ga->GetInstanceID(), out, 8));
    ASSERT_EQ(2, emitter.GetCollisionEvents(gb->GetInstanceID(), out, 8));
    EXPECT_EQ(5.0f, out[1].intersection.x);
    EXPECT_EQ(0, emitter.GetCollisionEvents(e->GetInstanceID(), out, 8));

    // Without the messages flag nothing is sent.
    ParticleTestMessages().clear();
    emitter.GetCollisionModule().collisionMessages = false;
    emitter.FinishUpdate();
    EXPECT_TRUE(ParticleTestMessages().empty());
}

TEST_F(ParticleEventTest, ATriggerCallbackRemovesTheParticlesItExpired)
{
    ParticleSystem& s = Quiet("triggered");
    ParticleSystem& child = Quiet("death child");
    child.GetEmissionModule().burstCount = 1;
    child.GetEmissionModule().cnt[0] = child.GetEmissionModule().cntmax[0] = 2;
    s.GetSubModule().enabled = true;
    s.GetSubModule().subEmitters[4] = PPtr<ParticleSystem>(&child);
    s.GetTriggerModule().enabled = true;
    FillParticles(s, 10);
    // The frame's snapshots and request buffer, as the update prepares them.
    s.PreUpdate(0.02f, false);
    ASSERT_EQ(1, s.GetState().subEmitterCounts[2]);
    ASSERT_GT(s.GetState().requestCapacity, 3);
    // Row 0 names three particles and a slot beyond the live ones (a stale entry).
    dynamic_array<int32_t>& row = s.GetParticleBuffer().GetTriggerIndices(0);
    for (int32_t slot : {2, 5, 42, 7})
        row.push_back(slot);
    Particle copies[8];
    ASSERT_EQ(3, s.GetTriggerParticles(0, copies, 8));
    EXPECT_EQ(102u, copies[0].randomSeed);
    EXPECT_EQ(107u, copies[2].randomSeed);
    EXPECT_EQ(2, s.GetTriggerParticles(0, copies, 2));
    EXPECT_EQ(0, s.GetTriggerParticles(4, copies, 8));
    // What a script's callback does: the row's particles get no remaining lifetime.
    float* age = s.GetParticleBuffer().Channel(kParticleAgePercent);
    for (int32_t slot : {2, 5, 7})
        age[slot] = 100.0f;
    s.FinishUpdate();
    ASSERT_EQ(1u, ParticleTestMessages().size());
    EXPECT_EQ(kParticleTriggerEvent.messageID, ParticleTestMessages()[0].messageIndex);
    EXPECT_EQ(&s.GetGameObject(), ParticleTestMessages()[0].receiver);
    std::vector<Particle> left(10);
    ASSERT_EQ(7, s.GetParticles(left.data(), 10));
    std::set<uint32_t> seeds;
    for (int k = 0; k < 7; ++k)
        seeds.insert(left[size_t(k)].randomSeed);
    EXPECT_EQ((std::set<uint32_t>{100, 101, 103, 104, 106, 108, 109}), seeds);
    // Each removal recorded a death request of 2, executed on the child; the rows are empty.
    EXPECT_EQ(6, child.GetParticleCount());
    EXPECT_TRUE(s.GetParticleBuffer().GetTriggerIndices(0).empty());
}
}  // namespace particleeventtests
