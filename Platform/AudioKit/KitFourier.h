#pragma once
// The discrete Fourier transform the kit's spectrum queries and the speech runtime's noise measure share.
#include <complex>
#include <vector>

namespace AudioKit
{
// In-place radix-2 transform (forward, unscaled) of a power-of-two number of values.
void FourierTransform(std::vector<std::complex<double>>& x);
}  // namespace AudioKit
