#pragma once
// The capability record and the "Direct3D:" log block of the created Direct3D 11 device.

#include <cstddef>
#include <cstdint>

struct GraphicsCapabilities;

// Feature level -> index: 9.1 0, 9.2 1, 9.3 2, 10.0 3, 10.1 4, 11.0 5, 11.1 6, anything else 0.
int D3D11FeatureLevelIndex(uint32_t level);
// The vendor name of a PCI vendor id, or "Unknown (ID=%x)" written into buffer.
const char* D3D11VendorName(uint32_t vendorId, char* buffer, size_t size);
// Video memory in MB from the adapter's three memory sizes (at least 128).
float D3D11VideoMemoryMB(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem);
// Describes the device of GetD3D11Device in the record and logs the "Direct3D:" block.
void FillD3D11Capabilities(GraphicsCapabilities& caps);
