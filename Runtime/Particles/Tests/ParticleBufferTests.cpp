// The particle buffer (channels switched on and filled, growth, removal, record conversions) and the
// colour value type (blends, stored forms of versions 1 and 2).
#include "Particles/MinMaxGradient.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/Tests/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Gives particle i values that name their origin: float channel c holds i * 100 + c, so channel 2
// of particle 5 holds 502, and its seed is 1005. Channels switched on after this call are not
// written here, so what the tests find in them is the buffer's own fill.
void Fill(ParticleBuffer& buffer, size_t count)
{
    // For the counts used here (3, 5, 6 and 40) this reserves 64 slots, the capacity that the
    // tests expect to stay unchanged when channels are switched on.
    buffer.Reserve(RoundUpToMultiple(count, 64));
    buffer.Resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        for (int c = 0; c < kParticleFloatChannelCount; ++c)
            if (buffer.IsChannelPresent(c))
                buffer.Channel(c)[i] = float(i * 100 + c);
        buffer.Colors()[i] = uint32_t(i);
        buffer.RandomSeeds()[i] = uint32_t(1000 + i);
    }
}

// The stored form of a version 1 colour setting: packed colours.
struct StoredGradientV1
{
    Gradient maxGradient, minGradient;
    ColorRGBA32 minColor, maxColor;
    int16_t minMaxState = 2;
    // Carries the same type name and field names as the real colour type, so a type tree built
    // from this struct can be read into a MinMaxGradient.
    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }
};

struct StoredGradientV2
{
    Gradient maxGradient, minGradient;
    // The colours are picked for the conversion to bytes: 0.5 falls between two values (127.5),
    // 0.25 is not whole either (63.75), and 1.2 and -0.5 lie outside 0..1 and have to be clamped.
    ColorRGBAf minColor{0.5f, 1.0f, 0.0f, 1.0f}, maxColor{1.2f, -0.5f, 0.25f, 1.0f};
    int16_t minMaxState = 0;
    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }
};
}  // namespace

TEST(ParticleBuffer, SwitchingChannelsOnFillsEveryParticleUpToTheNextMultipleOfFour)
{
    ParticleBuffer buffer;
    Fill(buffer, 5);
    EXPECT_EQ(64u, buffer.GetCapacity());
    buffer.SetUsesAxisOfRotation();
    EXPECT_EQ(64u, buffer.GetCapacity());
    // Runs to 8 although the count is 5: the fill covers whole groups of four, so slots 5 to 7
    // must hold the default axis (0, 1, 0) as well. Reading them is in bounds because the capacity
    // is 64.
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(0.0f, buffer.Channel(kParticleAxisOfRotationX)[i]);
        EXPECT_EQ(1.0f, buffer.Channel(kParticleAxisOfRotationY)[i]);
        EXPECT_EQ(0.0f, buffer.Channel(kParticleAxisOfRotationZ)[i]);
    }
    // Sizes y and z start as copies of x, so particles that were uniform before the switch keep
    // their look.
    buffer.SetUses3DSize();
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(buffer.Channel(kParticleSizeX)[i], buffer.Channel(kParticleSizeY)[i]);
        EXPECT_EQ(buffer.Channel(kParticleSizeX)[i], buffer.Channel(kParticleSizeZ)[i]);
    }
    // Rotational speed set, then 3D rotation: all three speeds return to 0.
    buffer.SetUsesRotationalSpeed();
    // A value other than 0 is needed here, or the reset by SetUses3DRotation below could not be
    // told from an untouched channel.
    for (size_t i = 0; i < 5; ++i)
        buffer.Channel(kParticleRotationalSpeedZ)[i] = 7.0f;
    buffer.SetUses3DRotation();
    for (size_t i = 0; i < 5; ++i)
        for (int c : {kParticleRotationalSpeedX, kParticleRotationalSpeedY, kParticleRotationalSpeedZ, kParticleRotationX, kParticleRotationY})
            EXPECT_EQ(0.0f, buffer.Channel(c)[i]) << c;
    // Resize to the count changes nothing; to 0 keeps the capacity.
    buffer.Resize(5);
    EXPECT_EQ(5u, buffer.GetCount());
    buffer.Resize(0);
    EXPECT_EQ(64u, buffer.GetCapacity());
}

TEST(ParticleBuffer, AccumulatorsAreZeroedWhenRaisedAndKeptWhenLowered)
{
    ParticleBuffer buffer;
    Fill(buffer, 3);
    buffer.SetNumEmitAccumulators(2);
    // The 5 marks the second accumulator. After lowering to one and raising to two again it must
    // read 0, so old contents of a dropped channel do not come back.
    for (size_t i = 0; i < 3; ++i)
        buffer.Channel(kParticleEmitAccumulator1)[i] = 5.0f;
    buffer.SetNumEmitAccumulators(1);
    EXPECT_FALSE(buffer.IsChannelPresent(kParticleEmitAccumulator1));
    buffer.SetNumEmitAccumulators(2);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(0.0f, buffer.Channel(kParticleEmitAccumulator1)[i]);
}

TEST(ParticleBuffer, RemovalMovesTheLastParticleIntoTheSlot)
{
    ParticleBuffer buffer;
    Fill(buffer, 6);
    // The arguments are destination, then source. The copy has to come before the resize, because
    // slot 5 lies past the count once the buffer holds five particles.
    buffer.CopyParticle(2, 5);
    buffer.Resize(5);
    EXPECT_EQ(float(5 * 100 + kParticlePositionY), buffer.Channel(kParticlePositionY)[2]);
    EXPECT_EQ(1005u, buffer.RandomSeeds()[2]);
    // The last slot onto itself.
    buffer.CopyParticle(4, 4);
    EXPECT_EQ(float(4 * 100 + kParticleAgePercent), buffer.Channel(kParticleAgePercent)[4]);
}

TEST(ParticleBuffer, RecordConversions)
{
    Particle p;
    // Clears the whole record, with any bytes that are not assigned below, since the memcmp near
    // the end compares every byte.
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    p.position = Vector3f(1, 2, 3);
    p.velocity = Vector3f(4, 5, 6);
    p.animatedVelocity = Vector3f(7, 8, 9);
    p.emitterVelocity = Vector3f(10, 11, 12);
    p.axisOfRotation = Vector3f(0, 0, 1);
    p.rotation = Vector3f(0.1f, 0.2f, 0.3f);
    p.rotationalSpeed = Vector3f(1, 2, 3);
    p.size = Vector3f(2, 3, 4);
    p.color = 0x11223344u;
    p.randomSeed = 99;
    p.remainingLifetime = 1.5f;
    p.startLifetime = 2.0f;
    p.emitAccumulator[0] = 0.25f;
    p.emitAccumulator[1] = 0.75f;

    // Without optional channels: animated velocity starts at 0, words 18-20 are 0, size x thrice.
    ParticleBuffer plain;
    // The last argument is the emitter velocity of the added particles. This buffer has no channel
    // for it, so it reads back as 0.
    plain.AddParticles(&p, 1, Vector3f(9, 9, 9));
    Particle back;
    plain.CopyToParticles(&back, 1, 0);
    EXPECT_EQ(Vector3f(0, 0, 0), back.animatedVelocity);
    EXPECT_EQ(Vector3f(0, 0, 0), back.emitterVelocity);
    EXPECT_EQ(Vector3f(0, 1, 0), back.axisOfRotation);
    EXPECT_EQ(Vector3f(0, 0, 0.3f), back.rotation);
    EXPECT_EQ(Vector3f(0, 0, 0), back.rotationalSpeed);
    EXPECT_EQ(Vector3f(2, 2, 2), back.size);
    // 1.5 of 2 seconds remain, so the age is (1 - 1.5 / 2) * 100 = 25 percent. The buffer keeps
    // this age and the reciprocal 0.5, from which both lifetimes are worked out again.
    EXPECT_FLOAT_EQ(25.0f, plain.Channel(kParticleAgePercent)[0]);
    EXPECT_FLOAT_EQ(1.5f, back.remainingLifetime);
    EXPECT_FLOAT_EQ(2.0f, back.startLifetime);
    EXPECT_EQ(0.0f, back.emitAccumulator[0]);

    // Every channel present: the full record comes back through SetFromParticles.
    ParticleBuffer full;
    full.SetUsesAxisOfRotation();
    full.SetUsesRotationalSpeed();
    full.SetUses3DRotation();
    full.SetUses3DSize();
    full.SetUsesEmitterVelocity();
    full.SetNumEmitAccumulators(2);
    full.AddParticles(&p, 1, Vector3f(9, 9, 9));
    full.CopyToParticles(&back, 1, 0);
    // AddParticles takes the emitter velocity from its argument, not from the record's (10, 11,
    // 12). SetFromParticles below takes the record's own value, which the byte comparison needs.
    EXPECT_EQ(Vector3f(9, 9, 9), back.emitterVelocity);
    full.SetFromParticles(&p, 1, 0);
    full.CopyToParticles(&back, 1, 0);
    EXPECT_EQ(0, std::memcmp(&p, &back, sizeof(Particle)));

    // A start lifetime of 0: age 0 and an infinite reciprocal on both roads.
    p.startLifetime = 0.0f;
    // Lands in slot 1, behind the particle added above. The remaining lifetime is still 1.5, so
    // the age of 0 is a chosen result and not what dividing by 0 would give.
    plain.AddParticles(&p, 1, Vector3f(0, 0, 0));
    EXPECT_EQ(0.0f, plain.Channel(kParticleAgePercent)[1]);
    EXPECT_TRUE(std::isinf(plain.Channel(kParticleInvStartLifetime)[1]));
    full.SetFromParticles(&p, 1, 0);
    EXPECT_EQ(0.0f, full.Channel(kParticleAgePercent)[0]);
    EXPECT_TRUE(std::isinf(full.Channel(kParticleInvStartLifetime)[0]));
}

TEST(ParticleBuffer, InsideTriggerBitsGrowClearedAndAreFreedWhenSwitchedOff)
{
    ParticleBuffer buffer;
    Fill(buffer, 40);
    buffer.SetUsesInsideTrigger(true);
    // The bits follow the count of 40 at first, not the capacity of 64. After Reserve(128) they
    // cover the new capacity.
    EXPECT_EQ(40u, buffer.GetInsideTriggerBitCount());
    // Bit 39 belongs to the last particle, so the checks after growth look at both sides of the
    // border: 39 is kept, 40 is new and cleared.
    buffer.SetInsideTriggerBit(39, true);
    buffer.Reserve(128);
    EXPECT_EQ(128u, buffer.GetInsideTriggerBitCount());
    EXPECT_TRUE(buffer.GetInsideTriggerBit(39));
    EXPECT_FALSE(buffer.GetInsideTriggerBit(40));
    buffer.Clear();
    EXPECT_FALSE(buffer.GetInsideTriggerBit(39));
    buffer.SetUsesInsideTrigger(false);
    EXPECT_EQ(0u, buffer.GetInsideTriggerBitCount());
}

TEST(ParticleBuffer, TheReleaseThatReachesZeroReportsIt)
{
    ParticleBuffer buffer;
    // A new buffer already counts one reference, so this makes two, and the second Release reaches
    // zero. Release just reports that, which is why it works on a buffer that lives on the stack.
    buffer.Retain();
    EXPECT_FALSE(buffer.Release());
    EXPECT_TRUE(buffer.Release());
}

TEST(MinMaxGradient, RandomColoursBlendPerChannelByTheByte)
{
    MinMaxGradient g;
    g.minMaxState = kMinMaxRandomColors;
    g.minColor = ColorRGBA32(0, 0, 0, 0);
    g.maxColor = ColorRGBA32(255, 255, 255, 255);
    // Each channel is min + ((max - min) * b >> 8): 255 * 128 >> 8 is 127 and 255 * 255 >> 8 is
    // 254, so a rising blend stops one short of the maximum.
    struct Case { uint32_t b; uint8_t expected; } cases[] = {{0, 0}, {128, 127}, {255, 254}};
    for (const Case& c : cases)
    {
        const ColorRGBA32 v = g.Evaluate(0.5f, c.b);
        EXPECT_EQ(ColorRGBA32(c.expected, c.expected, c.expected, c.expected), v) << c.b;
    }
    // A falling blend does reach its end: -255 * 255 >> 8 rounds down to -255, which gives 0.
    std::swap(g.minColor, g.maxColor);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), g.Evaluate(0.5f, 255));
    // Mixed signs per channel do not disturb their neighbours.
    const ColorRGBA32 mixed = BlendParticleColors(ColorRGBA32(200, 10, 0, 255), ColorRGBA32(10, 200, 255, 0), 64);
    // The shift rounds towards minus infinity, so the four channels are 200 - 48 = 152, 10 + 47 =
    // 57, 63 and 255 - 64 = 191.
    EXPECT_EQ(ColorRGBA32(200 + (-190 * 64 >> 8), 10 + (190 * 64 >> 8), 63, 255 + (-255 * 64 >> 8)), mixed);
    // A mode outside 0..3 blends the two gradients.
    g.minMaxState = 7;
    EXPECT_EQ(BlendParticleColors(g.minGradient.Evaluate(0.3f), g.maxGradient.Evaluate(0.3f), 100), g.Evaluate(0.3f, 100));
}

TEST(MinMaxGradient, StoredFormsOfVersionsOneAndTwo)
{
    // Version 1: packed colours, kept as they are.
    StoredGradientV1 old;
    old.minColor = ColorRGBA32(1, 2, 3, 4);
    old.maxColor = ColorRGBA32(250, 129, 7, 0);
    MinMaxGradient read;
    ReadThroughTypeTree(old, read);
    EXPECT_EQ(old.minColor, read.minColor);
    EXPECT_EQ(old.maxColor, read.maxColor);
    EXPECT_EQ(2, read.minMaxState);

    // Version 2: floats, converted with rounding.
    StoredGradientV2 current;
    MinMaxGradient back;
    ReadThroughTypeTree(current, back);
    EXPECT_EQ(ColorRGBA32(128, 255, 0, 255), back.minColor);
    EXPECT_EQ(ColorRGBA32(255, 0, 64, 255), back.maxColor);
    // Every 8-bit value survives the float round trip of the streamed form.
    for (int v = 0; v < 256; ++v)
    {
        MinMaxGradient one;
        // Red rises while green falls, so two channels exchanged on the way would show.
        one.maxColor = ColorRGBA32(uint8_t(v), uint8_t(255 - v), uint8_t(v), uint8_t(v / 2));
        dynamic_array<uint8_t> bytes = WriteValueBytes(one);
        MinMaxGradient other;
        ReadValueBytes(other, bytes);
        ASSERT_EQ(one.maxColor, other.maxColor) << v;
    }
}
