#pragma once
// Writes a canvas's sorted geometry items into its shared buffers: every visible item's vertices in
// canvas space with its colour applied (the 60-byte UI vertex: position, normal, colour, uv0, uv1,
// tangent) and its 16-bit indices rebased to its sub-batch.

#include "UI/CanvasBatching.h"

constexpr int kUIVertexStride = 60;

// Writes the item's vertexCount vertices at out + w * 60.
void FillItemVertices(const BatchGeometryItem& item, bool linear, bool swizzledColors, uint8_t* out, int w);
// All visible items in order, vertices and indices packed one after the other.
void WriteCanvasGeometry(const BatchGeometryItem* items, int count, bool linear, bool swizzledColors, uint8_t* vertices, uint16_t* indices);
