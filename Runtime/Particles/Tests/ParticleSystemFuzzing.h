#pragma once
// The probe of the particle system's stored forms shared by the fuzz target and the corpus test:
// byte 0 picks the little-endian streamed form (0), the big-endian one (1) or a stored type tree
// (4-byte size, the tree, then the data) read by the field-by-name reader (2) of a ParticleSystem,
// and the same three (3, 4, 5) of a ParticleSystemRenderer; the rest is the data. Whatever was read
// must check, estimate, evaluate its curves (or resolve its meshes) and write again without harm.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

// Registers the classes (once) when the caller's process has not.
void InitializeParticleSystemFuzzing();
// True when the input read to its end without a reader failure.
bool ProbeParticleSystemBytes(const uint8_t* data, size_t size);
// The three seeds: a configured system in each form.
void MakeParticleSystemSeeds(dynamic_array<uint8_t>& streamedLE, dynamic_array<uint8_t>& streamedBE, dynamic_array<uint8_t>& typeTree);
// The renderer's three seeds: a configured renderer in each form.
void MakeParticleRendererSeeds(dynamic_array<uint8_t>& streamedLE, dynamic_array<uint8_t>& streamedBE, dynamic_array<uint8_t>& typeTree);
