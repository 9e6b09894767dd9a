#pragma once
// The colour value type of the particle modules: one colour, a gradient, or a per-particle random
// blend of two colours or two gradients.

#include "Math/Color.h"
#include "Math/Gradient.h"
#include "Rendering/SerializeRenderingTypes.h"

#include <cstdint>

enum MinMaxGradientState
{
    kMinMaxColor = 0,
    kMinMaxGradient = 1,
    kMinMaxRandomColors = 2,
    kMinMaxRandomGradients = 3
};

// lo + floor((hi − lo) × b / 256) per 8-bit channel, two channels per 32-bit operation.
ColorRGBA32 BlendParticleColors(ColorRGBA32 lo, ColorRGBA32 hi, uint32_t b);

class MinMaxGradient
{
public:
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;

    MinMaxGradient();

    ColorRGBA32 Evaluate(float t, uint32_t blend) const;
    // The first lookup from maxGradient; in mode 3 the second from minGradient.
    void InitializeOptimized(GradientLookup& upper, GradientLookup* lower) const;

    static const char* GetTypeString() { return "MinMaxGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        if (transfer.IsOldVersion(1))
        {
            // Version 1 stored packed colours, taken as they are.
            transfer.Transfer(minColor, "minColor");
            transfer.Transfer(maxColor, "maxColor");
        }
        else
        {
            ColorRGBAf lo = ToFloat(minColor), hi = ToFloat(maxColor);
            transfer.Transfer(lo, "minColor");
            transfer.Transfer(hi, "maxColor");
            if (transfer.IsReading())
            {
                minColor.FromColorRGBAf(lo);
                maxColor.FromColorRGBAf(hi);
            }
        }
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }

    static ColorRGBAf ToFloat(ColorRGBA32 c) { return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }
};
