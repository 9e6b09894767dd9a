#pragma once
// The managed value types the particle bindings read and write in place: the module structs'
// curve and colour values and the emission bursts, laid out as the engine assembly declares them.

#include "Math/Color.h"

#include <cstddef>
#include <cstdint>

struct MonoObject;

// ParticleSystem.MinMaxCurve (32 bytes): mode, curve scalar, the two AnimationCurve references,
// the two constants.
struct ManagedMinMaxCurve
{
    int32_t mode;
    float curveScalar;
    MonoObject* minCurve;
    MonoObject* maxCurve;
    float minConstant;
    float maxConstant;
};
static_assert(sizeof(ManagedMinMaxCurve) == 32 && offsetof(ManagedMinMaxCurve, minConstant) == 24, "the managed layout");

// ParticleSystem.MinMaxGradient (56 bytes): mode, the two Gradient references, the two colours.
struct ManagedMinMaxGradient
{
    int32_t mode;
    MonoObject* minGradient;
    MonoObject* maxGradient;
    ColorRGBAf minColor;
    ColorRGBAf maxColor;
};
static_assert(sizeof(ManagedMinMaxGradient) == 56 && offsetof(ManagedMinMaxGradient, minColor) == 24, "the managed layout");

// ParticleSystem.Burst (8 bytes): time, minimum and maximum count.
struct ManagedBurst
{
    float time;
    uint16_t minCount;
    uint16_t maxCount;
};
static_assert(sizeof(ManagedBurst) == 8, "the managed layout");
