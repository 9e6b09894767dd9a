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
