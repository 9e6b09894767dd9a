/*
 * Accumulates ambient and directional light into per-channel harmonic coefficients, and sums,
 * weights or compares whole sets. The light methods add to what is already stored, so they may be
 * called in any order, up to float rounding, and SetZero starts a new sum.
 */
#include "Math/SphericalHarmonicsL2.h"
#include <cmath>

namespace
{
const float kPi = 3.14159265358979f;
// Basis constants and normalisation constants of the nine terms.
const float kBasis[5] = { 0.28209481f, 0.48860252f, 1.09254849f, 0.94617468f, 0.54627424f };
const float kNorm[5] = {
    1.0f / (2.0f * std::sqrt(kPi)),
    std::sqrt(3.0f) / (3.0f * std::sqrt(kPi)),
    std::sqrt(15.0f) / (8.0f * std::sqrt(kPi)),
    std::sqrt(5.0f) / (16.0f * std::sqrt(kPi)),
    std::sqrt(15.0f) / (16.0f * std::sqrt(kPi)),
};
}

void SphericalHarmonicsL2::SetZero()
{
    for (float& v : sh)
        v = 0.0f;
}

SphericalHarmonicsL2& SphericalHarmonicsL2::operator+=(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kChannelCount * kCoefficientCount; ++i)
        sh[i] += other.sh[i];
    return *this;
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kChannelCount * kCoefficientCount; ++i)
        sh[i] += weight * other.sh[i];
}

void SphericalHarmonicsL2::AddAmbientLight(const ColorRGBAf& color)
{
    Get(0, 0) += color.r;
    Get(1, 0) += color.g;
    Get(2, 0) += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& d, const ColorRGBAf& color)
{
    const float kOneThird = 0.33333334f;
    float f[kCoefficientCount];
    f[0] = kBasis[0] * kNorm[0];
    f[1] = kBasis[1] * kNorm[1] * d.y;
    f[2] = kBasis[1] * kNorm[1] * d.z;
    f[3] = kBasis[1] * kNorm[1] * d.x;
    f[4] = kBasis[2] * kNorm[2] * d.x * d.y;
    f[5] = kBasis[2] * kNorm[2] * d.y * d.z;
    // On the unit sphere z² averages 1/3, so subtracting it leaves this term with no constant
    // part.
    f[6] = kBasis[3] * kNorm[3] * (d.z * d.z - kOneThird);
    f[7] = kBasis[2] * kNorm[2] * d.x * d.z;
    f[8] = kBasis[4] * kNorm[4] * (d.x * d.x - d.y * d.y);

    // The scale cancels the π in the factors above: a white light adds 4/17, about 0.235, to the
    // constant term and 8/17 times the direction to the linear ones.
    const float kScale = 16.0f * kPi / 17.0f;
    const float channels[3] = { color.r * kScale, color.g * kScale, color.b * kScale };
    for (int c = 0; c < kChannelCount; ++c)
        for (int i = 0; i < kCoefficientCount; ++i)
            Get(c, i) += channels[c] * f[i];
}

bool SphericalHarmonicsL2::operator==(const SphericalHarmonicsL2& other) const
{
    // The comparison is exact and has no tolerance. A NaN on either side makes the sets unequal,
    // even a set and itself.
    for (int i = 0; i < kChannelCount * kCoefficientCount; ++i)
        if (!(sh[i] == other.sh[i]))
            return false;
    return true;
}
