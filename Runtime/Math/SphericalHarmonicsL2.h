#pragma once
#include "Math/Color.h"
#include "Math/Vector3.h"

// Second-order spherical harmonics of incoming light: nine coefficients for each of red, green and
// blue, channel-major. Within a channel: constant; y, z, x; xy; yz; z² − 1/3; xz; x² − y².
class SphericalHarmonicsL2
{
public:
    enum { kCoefficientCount = 9, kChannelCount = 3 };
    float sh[kChannelCount * kCoefficientCount];

    SphericalHarmonicsL2() { SetZero(); }

    float& Get(int channel, int coefficient) { return sh[channel * kCoefficientCount + coefficient]; }
    float Get(int channel, int coefficient) const { return sh[channel * kCoefficientCount + coefficient]; }

    void SetZero();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds colour to the constant term of each channel (alpha ignored).
    void AddAmbientLight(const ColorRGBAf& color);
    // Adds a light arriving along the unit direction (not normalised here).
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);

    bool operator==(const SphericalHarmonicsL2& other) const;
};
