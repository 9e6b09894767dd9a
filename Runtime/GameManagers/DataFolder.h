#pragma once
// The player's data folder (beside the executable), found once and kept for the run; the built-in
// resource redirects; the folder the managed runtime loads its native libraries from; and the
// processor-feature probe that runs during static initialisation.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

// The data folder, worked out on the first call and cached (empty when no candidate qualifies).
// The first call happens on the main thread during start-up, before other threads exist.
QorvaStr GetDataFolderPath();
// The search, uncached: "<exe without extension>_Data", then "DataSource", then "Data" beside it.
QorvaStr FindDataFolder();
// The same search for a given executable path.
QorvaStr FindDataFolderForApplication(const QorvaStr& applicationPath);
// A folder holding the file "globalgamemanagers" or, failing that, the file "data.qorva3d".
bool IsPlayerDataFolder(const QorvaStr& folder);
// Replaces the cached answer (tools and tests that run without an executable beside a game).
void SetDataFolderPath(const QorvaStr& folder);
// Frees the cached path (a later call searches again).
void ReleaseDataFolderPath();

// Redirects the two built-in resource files in the persistent manager (when one exists).
void RegisterBuiltinResourcePaths(const char* dataFolder);
// "<data>/Mono/x86_64" or "<data>/Mono/x86" when that folder exists, else "<data>/Mono".
QorvaStr GetMonoRuntimeFolder();

enum ProcessorFeature
{
    kProcessorProbeDone = 0,
    kProcessorSSE2,
    kProcessorSSE3,
    kProcessorSSSE3,
    kProcessorSSE41,
    kProcessorSSE42,
    kProcessorAVX,
    kProcessorAVX2,
    kProcessorAVX512F,
    kProcessorF16C,
    kProcessorFMA,
    kProcessorFeatureCount
};

// Fills the feature flags from CPUID (runs before the player's entry).
void DetectProcessorFeatures();
bool HasProcessorFeature(ProcessorFeature feature);
// The decision from the raw registers: highest leaf, leaf 1 ECX and EDX, XCR0 (when OSXSAVE),
// leaf 7 EBX. Writes one byte (0 or 1) per feature.
void DecodeProcessorFeatures(uint32_t maxLeaf, uint32_t ecx1, uint32_t edx1, uint64_t xcr0, uint32_t ebx7,
                             uint8_t out[kProcessorFeatureCount]);
