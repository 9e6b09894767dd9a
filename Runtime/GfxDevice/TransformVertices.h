#pragma once

// The vertex transform kernels of the batchers: the vertices of one mesh are copied into a batch
// buffer, tightly packed, with positions, normals and tangents transformed into world space and
// every other channel copied as raw 32-bit words. The dynamic batcher of the device layer calls
// TransformVertices; the sprite batcher calls TransformSpriteVertices.

#include "Math/Matrix4x4.h"

#include <cstdint>

enum VertexTransformFlags : uint32_t
{
    // Without a source normal, write the normal matrix applied to (0, 0, 1).
    kTransformVerticesDefaultNormal = 1,
    // After the normal, an opaque white 32-bit colour.
    kTransformVerticesWhiteColor = 2,
    // After that, 8 zero bytes (a texture coordinate (0, 0)).
    kTransformVerticesZeroTexCoord0 = 4,
    // Without a source tangent, write the matrix applied to (1, 0, 0), w = 1.
    kTransformVerticesDefaultTangent = 8,
    // Normals go through the inverse transpose of the upper 3x3 (else through the 3x3 itself).
    kTransformVerticesInverseTransposeNormals = 16
};

// Per vertex: position (M x (p, 1)); normal (at normalOffset bytes from the position, or -1 for
// none) times the normal matrix, not renormalised; the default colour and texture coordinate of
// the flags; extraBytes / 4 words from the extra source (which advances by extraStride); tangent
// (at tangentOffset, or -1) xyz times the upper 3x3, w copied. The source advances by srcStride.
void TransformVertices(void* dst, const Matrix4x4f& matrix, uint32_t vertexCount, const void* srcPositions,
                       int32_t normalOffset, int32_t tangentOffset, uint32_t srcStride, const void* extra, uint32_t extraStride,
                       uint32_t extraBytes, uint32_t flags);

// The bytes one vertex takes in TransformVertices' output.
uint32_t TransformVerticesOutputStride(bool hasNormal, bool hasTangent, uint32_t extraBytes, uint32_t flags);

// The sprite kernel: each source present (non-null) is written in this order, advancing by its own
// stride: position (3 floats, transformed), normal (3 floats, through the matrix's columns divided
// by the length of its x axis, so a uniform scale keeps unit normals), colour (one word), first and
// second texture coordinates (8 bytes each), tangent (xyz like the normal, w copied). *dst advances
// past the written bytes.
void TransformSpriteVertices(uint8_t** dst, const Matrix4x4f& matrix, uint32_t vertexCount, const void* positions,
                             uint32_t positionStride, const void* normals, uint32_t normalStride, const void* colors,
                             uint32_t colorStride, const void* texCoords0, uint32_t texCoord0Stride, const void* texCoords1,
                             uint32_t texCoord1Stride, const void* tangents, uint32_t tangentStride);
