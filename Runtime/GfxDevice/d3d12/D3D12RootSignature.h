#pragma once
// Root signatures from binding counts alone: every stage (vertex, fragment, geometry, hull, domain)
// gets at most one descriptor table for its shader-resource and constant-buffer views and one for its
// samplers, and all stages share one table of unordered-access views. Registers start at 0 in every
// range, so the key of any combination of programs is known without reflection.

#include "Platform/Direct3D12/D3D12.h"

#include <cstdint>
#include <cstring>

// 16 bytes: SRV counts of stages 0-4, CBV counts, sampler counts, then bits 0-6 the UAV count of all
// stages and bit 7 a compute signature (every table visible to all stages).
struct D3D12RootSignatureKey
{
    uint8_t srvCount[5];
    uint8_t cbvCount[5];
    uint8_t samplerCount[5];
    uint8_t uavAndCompute;

    uint64_t Word(int i) const
    {
        uint64_t word;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(this) + 8 * i, 8);
        return word;
    }
    bool operator==(const D3D12RootSignatureKey& other) const { return Word(0) == other.Word(0) && Word(1) == other.Word(1); }
    int GetUAVCount() const { return uavAndCompute & 0x7F; }
    bool IsCompute() const { return (uavAndCompute & 0x80) != 0; }
};
static_assert(sizeof(D3D12RootSignatureKey) == 16, "the key is 16 bytes");

enum D3D12RootTableKind
{
    kD3D12TableResources = 0,  // SRV and CBV
    kD3D12TableSamplers = 1,
    kD3D12TableUAVs = 2,
};
enum D3D12BindingCountKind
{
    kD3D12CountSRV = 0,
    kD3D12CountCBV = 1,
    kD3D12CountSampler = 2,
};
constexpr uint8_t kD3D12NoRootTable = 255;

struct D3D12RootSignature
{
    D3D12RootSignatureKey key;
    d3d12::ID3D12RootSignature* rootSignature;
    uint8_t resourceTable[5];
    uint8_t samplerTable[5];
    uint8_t uavTable;
};

// The serialized form of the key's signature; false (with "d3d12: failed to serialize a root signature
// (0x%08x).\n" and vkd3d's own text) when it cannot be serialized.
bool SerializeD3D12RootSignature(const D3D12RootSignatureKey& key, d3d12::ID3DBlob** blob, D3D12RootSignature* tables = nullptr);
// The signature of the key, or null with a "d3d12: " line and the code when serialization or creation fails.
D3D12RootSignature* CreateRootSignature(const D3D12RootSignatureKey& key);
void DestroyRootSignature(D3D12RootSignature* signature);
// 255 when the signature has no such table.
uint8_t GetRootTableIndex(const D3D12RootSignature& signature, D3D12RootTableKind kind, int stage);
uint8_t GetBindingCount(const D3D12RootSignature& signature, D3D12BindingCountKind kind, int stage);
