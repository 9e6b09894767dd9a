#pragma once
// The capability record and the device information block of the Direct3D 12 device, from the
// module state of D3D12Context.h (after InitializeD3D12, before the device object exists).

#include <cstddef>
#include <cstdint>

struct GraphicsCapabilities;

// Feature-level index of the tables: 5 for 11.0 and unknown levels, 6 for 11.1, 7 for 12.0, 8 for 12.1.
int D3D12FeatureLevelIndex(int level);
// The vendor's name, or "Unknown (ID=%x)" written into buffer.
const char* D3D12VendorName(uint32_t vendorId, char* buffer, size_t size);
// Video memory in MiB from the adapter's three amounts (bytes).
float D3D12VideoMemoryMB(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem);
// "Direct3D 12 [level %i.%i]".
void FormatD3D12VersionText(int level, char* buffer, size_t size);

void InitD3D12GraphicsCaps(GraphicsCapabilities& caps);
