/*
 * Sorts the values into bit-reversed index order, then merges them in place through butterfly
 * stages of doubling length, each of which needs the previous stage's half-length transforms lying
 * side by side.
 */
#include "Platform/AudioKit/KitFourier.h"

#include <cmath>
#include <utility>

namespace AudioKit
{
void FourierTransform(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // j counts upwards with its bits reversed: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges each pair once.
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        // Each stage's twiddle steps by e^(-2 pi i / len) from 1.
        const double angle = -2.0 * M_PI / (double)len;
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}
}  // namespace AudioKit
