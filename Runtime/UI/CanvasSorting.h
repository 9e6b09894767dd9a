#pragma once
#include "UI/CanvasRenderData.h"

// What the canvas reads of a sub-mesh: its index and vertex ranges (not its bounds, triangulated
// range or topology), so that a gathered element carries 16 bytes of it instead of 52.
struct BatchSubMesh
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    BatchSubMesh() = default;
    explicit BatchSubMesh(const SubMesh& s) : firstByte(s.firstByte), indexCount(s.indexCount), firstVertex(s.firstVertex), vertexCount(s.vertexCount) {}
};

// One drawn sub-mesh of a canvas instruction, as the sorter and the batcher see it.
struct alignas(16) BatchElement
{
    int32_t material;
    uint32_t textureId;
    uint32_t alphaTextureId;
    float texelSize[4];
    SharedMeshData* meshData;
    BatchSubMesh subMesh;
    int32_t index;  // position in the canvas's element array
    Matrix4x4f matrix;
    float rectMin[4];
    float rectMax[4];
    MinMaxAABB canvasBounds;
    ColorRGBAf color;
    float groupAlpha;
    float clipRect[4];
    bool alphaOnlyTexture;
    bool clipEnabled;
    bool isNestedCanvas;
    bool flat;
    bool cull;
    bool visible;
};

struct BatchSortKey
{
    int32_t index;
    int32_t depth;
    int32_t material;
    uint32_t textureId;
};

// Builds the element of sub-mesh k of an instruction. cullDegenerate (canvases not in world space)
// also hides elements of no canvas-space width or height. Elements whose canvas bounds are not
// finite are never visible.
// The last material looked up and whether it was loaded: the lookup takes the object lock, and
// neighbouring elements mostly share their material.
struct MaterialLookupCache
{
    int32_t material = 0;
    bool loaded = false;
};
void MakeBatchElement(BatchElement& out, const CanvasInstruction& instruction, int k, bool cullDegenerate,
                      MaterialLookupCache* cache = nullptr);

// Same material, texture, alpha-only flag and clip state (and clip rect, when clipping): the two can
// draw in one sub-batch.
bool AreBatchCompatible(const BatchElement& a, const BatchElement& b);
// A nested-canvas marker or an element leaving the canvas plane: everything after it draws above it.
inline bool IsBatchBarrier(const BatchElement& e) { return e.isNestedCanvas || !e.flat; }

// Gives every element its depth (layers of incompatible overlap below it) over a grid of cells of
// cellSize canvas units; keys[i] belongs to elements[i].
void AssignElementDepths(const BatchElement* elements, int count, BatchSortKey* keys, int cellSize);
// Writes into order the element positions ordered by depth, material, texture and position.
void SortCanvasElementOrder(const BatchElement* elements, int count, int32_t* order, int cellSize);

// What the depth pass reads of an element, in one cache line: the rebuild's gather writes these
// beside the elements so that the sort reads a fifth of the bytes.
struct alignas(16) DepthRecord
{
    float rectMin[4];
    float rectMax[4];
    float clipRect[4];
    int32_t material;
    uint32_t textureId;
    bool alphaOnlyTexture;
    bool clipEnabled;
    bool barrier;  // IsBatchBarrier of the element
};
void MakeDepthRecord(DepthRecord& out, const BatchElement& e);
// SortCanvasElementOrder over the elements' records (the same order).
void SortCanvasRecordOrder(const DepthRecord* records, int count, int32_t* order, int cellSize);
// Writes the elements into out ordered by depth, material, texture and position.
void SortCanvasElements(const BatchElement* elements, int count, BatchElement* out, int cellSize);
