#pragma once
// The probe of the light-probe reader's fuzz target and of its corpus test: bytes read as a stored
// LightProbes asset (the first byte picks the streamed little- or big-endian reader), then walks
// from every cell and from outside the cloud to query points, each of which must end in a cell of
// the asset with four finite weights, whatever the bytes held.

#include <cstddef>
#include <cstdint>

// True when the bytes read to their end and the tetrahedralization was kept.
bool ProbeLightProbesBytes(const uint8_t* data, size_t size);
