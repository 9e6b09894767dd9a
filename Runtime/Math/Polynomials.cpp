/*
 * Closed-form real roots of equations up to the third degree, each call independent of the others.
 */
#include "Math/Polynomials.h"
#include <cmath>

int SolveQuadraticEquation(float a, float b, float c, float* root1, float* root2)
{
    if (std::fabs(a) < 0.00001f)
    {
        if (std::fabs(b) <= 0.00001f)
            return 0;
        *root1 = -c / b;
        return 1;
    }
    float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0;
    float s = std::sqrt(discriminant);
    *root1 = (s - b) / (2.0f * a);
    *root2 = (-s - b) / (2.0f * a);
    return 2;
}

double FindCubicRealRoot(double a, double b, double c)
{
    // Depressed cubic t³ + p·t + q with x = t − a/3.
    const double p = b - a * a / 3.0;
    const double q = 2.0 * a * a * a / 27.0 - a * b / 3.0 + c;
    const double discriminant = q * q / 4.0 + p * p * p / 27.0;
    if (discriminant >= 0.0)
    {
        const double s = std::sqrt(discriminant);
        return std::cbrt(-q / 2.0 + s) + std::cbrt(-q / 2.0 - s) - a / 3.0;
    }
    // A negative discriminant forces p < 0, so r is positive and the division below is defined.
    const double r = std::sqrt(-p * p * p / 27.0);
    double cosine = -q / (2.0 * r);
    cosine = cosine < -1.0 ? -1.0 : (cosine > 1.0 ? 1.0 : cosine);
    const double phi = std::acos(cosine);
    // phi / 3 lies in [0, π/3], so this is the largest of the three roots: x³ − x = 0 gives phi =
    // π/2 and the root 1.
    return 2.0 * std::cbrt(r) * std::cos(phi / 3.0) - a / 3.0;
}
