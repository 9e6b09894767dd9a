#pragma once
#include <iterator>   // DynamicArray.h uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include <cstdint>

// Least-significant-byte-first radix sort of 32-bit keys into ranks. The ranks are kept between
// calls, so successive calls sort lexicographically with the last call's key most significant.
class ByteRadixSorter
{
public:
    ByteRadixSorter() = default;
    ~ByteRadixSorter();
    ByteRadixSorter(const ByteRadixSorter&) = delete;
    ByteRadixSorter& operator=(const ByteRadixSorter&) = delete;

    ByteRadixSorter& Sort(const uint32_t* keys, uint32_t count, bool signedKeys);
    // Positions of the keys in sorted order.
    const uint32_t* GetRanks() const { return m_Ranks; }

private:
    uint32_t* m_Ranks = nullptr;
    uint32_t* m_Ranks2 = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Count = 0;
};

// Triangle list input: `triangleCount` triangles of 32-bit indices, or of 16-bit indices when
// indices16 is set.
struct StripifierInput
{
    uint32_t triangleCount = 0;
    const uint32_t* indices32 = nullptr;
    const uint16_t* indices16 = nullptr;
};

// Triangles with one neighbour link per edge (edge 0 = i0–i1, 1 = i0–i2, 2 = i1–i2). A link holds
// the neighbour's index in the low 30 bits and the neighbour's number for the shared edge in the top 2.
struct StripAdjacency
{
    enum : uint32_t { kNoNeighbour = 0xFFFFFFFFu };
    struct Triangle
    {
        uint32_t v[3];
        uint32_t links[3];
        // 0, 1 or 2 for the undirected edge (a, b); −1 when the triangle has no such edge.
        int FindEdge(uint32_t a, uint32_t b) const;
        uint32_t OppositeVertex(uint32_t a, uint32_t b) const;
    };

    Triangle* triangles = nullptr;
    uint32_t triangleCount = 0;

    StripAdjacency() = default;
    ~StripAdjacency();
    StripAdjacency(const StripAdjacency&) = delete;
    StripAdjacency& operator=(const StripAdjacency&) = delete;

    // False for an edge shared by more than two triangles (a triangle with three equal indices is one).
    bool Build(const StripifierInput& input);
};

// Strips as lengths plus concatenated indices; after JoinStrips, one strip.
struct StripResult
{
    uint32_t stripCount = 0;
    uint32_t* lengths = nullptr;
    uint32_t* indices = nullptr;

    StripResult() = default;
    ~StripResult();
    StripResult(const StripResult&) = delete;
    StripResult& operator=(const StripResult&) = delete;
    uint32_t TotalLength() const;
};

class Stripifier
{
public:
    static bool ComputeStrips(const StripAdjacency& adjacency, StripResult& strips);
    // Joins the strips into one with degenerate bridges that keep every triangle's winding.
    static bool JoinStrips(StripResult& strips);
};

// Turns an indexed triangle list into one triangle strip drawing the same triangles with the same
// winding. False (with `out` empty) for no triangle or a mesh it cannot strip.
bool Stripify(const uint32_t* indices, uint32_t indexCount, dynamic_array<uint32_t>& out);

// Strips to triangle lists: every non-degenerate triangle (s[i], s[i+1], s[i+2]) of the strip, the
// odd ones with their first two indices exchanged, appended after what `out` holds.
void Destripify(const uint16_t* strip, size_t indexCount, dynamic_array<uint16_t>& out);
void Destripify(const uint16_t* strip, size_t indexCount, dynamic_array<uint32_t>& out);
void Destripify(const uint32_t* strip, size_t indexCount, dynamic_array<uint32_t>& out);
// The same triangles into a buffer of 3 × CountTrianglesInStrip indices.
void DestripifyToBuffer(const uint16_t* strip, size_t indexCount, uint16_t* out);
// Non-degenerate triangles of the strip; 0 below three indices.
size_t CountTrianglesInStrip(const uint16_t* strip, size_t indexCount);
