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
// The same for items [begin, end), whose first visible item starts at vertex firstVertex and index
// firstIndex of the buffers (the totals of the visible items before begin).
void WriteCanvasGeometryRange(const BatchGeometryItem* items, int begin, int end, bool linear, bool swizzledColors, uint8_t* vertices,
                              uint16_t* indices, int firstVertex, int firstIndex);

// The kept elements of one gather range and what they add up to.
struct GatherRange
{
    int32_t firstInstruction = 0;
    int32_t instructionCount = 0;
    int32_t firstElement = 0;  // slot of the range's first element
    int32_t keptCount = 0;
    int32_t vertexSum = 0;
    int32_t indexSum = 0;
    int32_t drawnVertexSum = 0;  // vertices of the kept elements a batch draws (IsDrawnCanvasElement)
    MinMaxAABB bounds;
};

// Every element of a run, after the combine step.
struct GatheredElements
{
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    int32_t elementCount = 0;
    BatchElement* elements = nullptr;  // one slot per element the instructions can give
    int32_t* order = nullptr;  // drawing order of elements, from the sort
    BatchGeometryItem* items = nullptr;
    // When given: the elements' depth records and their vertex starts among the drawn vertices,
    // written by the gather and packed by the combine with the elements.
    DepthRecord* records = nullptr;
    int32_t* vertexStarts = nullptr;
    int32_t drawnVertexTotal = 0;
    MinMaxAABB bounds;
};

// Takes one mesh-data reference per element the gather will build (max(1, sub-meshes) per instruction).
void TakeElementReferences(const CanvasInstruction* instructions, int count);
// Gives each range the slot of its first element (max(1, sub-meshes) per instruction before it);
// returns the slots all ranges need.
int AssignGatherElementSlots(GatherRange* ranges, int rangeCount, const CanvasInstruction* instructions);
// Builds the elements of the range's instructions from its first slot on; elements that are not
// kept drop their reference (when the elements hold one each) and are overwritten.
// With records and vertexStarts it also writes each kept element's depth record and its vertex
// start within the range's drawn vertices (the combine makes those starts canvas-wide).
void GatherElementRange(const CanvasInstruction* instructions, GatherRange& range, bool cullDegenerate, BatchElement* elements,
                        bool elementsHoldReferences = true, DepthRecord* records = nullptr, int32_t* vertexStarts = nullptr);
// Takes one reference per run of instructions of the same mesh data into held (room for count);
// returns how many were taken. The rebuild jobs hold these instead of one per element.
int TakeRunReferences(const CanvasInstruction* instructions, int count, SharedMeshData** held);

// An element the batch build gives a drawn item (visible, no nested canvas, a vertex count one
// sub-batch can hold).
bool IsDrawnCanvasElement(const BatchElement& e);
// Where each element's vertices go in a vertex array of the drawn elements in element order;
// returns the vertices of all.
int32_t AssignElementVertexStarts(const BatchElement* elements, int count, int32_t* vertexStarts);
// Fills the vertices of drawn elements [begin, end) (those inside their mesh) at their start in
// scratch, with the colour their item gets: the vertices do not depend on the drawing order, so
// they are filled while the elements are sorted.
void FillElementVertices(const BatchElement* elements, int begin, int end, const int32_t* vertexStarts, const ColorRGBAf& canvasColor, bool linear,
                         bool swizzledColors, uint8_t* scratch);
// Where the copy finds each element's vertices: filled ahead at the element's start in scratch, or
// (a start below 0: its part was not filled ahead) filled from the element there and then.
struct FilledAheadVertices
{
    const BatchElement* elements = nullptr;
    const int32_t* vertexStarts = nullptr;
    const uint8_t* scratch = nullptr;
    ColorRGBAf canvasColor = ColorRGBAf(1, 1, 1, 1);
    bool linear = false;
    bool swizzledColors = false;
};
// WriteCanvasGeometryRange from vertices filled ahead: item i's are element order[i]'s (element i's
// without an order); indices and items outside their mesh as there.
void CopyCanvasGeometryRange(const BatchGeometryItem* items, int begin, int end, const int32_t* order, const FilledAheadVertices& source,
                             uint8_t* vertices, uint16_t* indices, int firstVertex, int firstIndex);
// Marks elements [begin, end) as not filled ahead (their starts below 0): the copy fills them.
void SkipFillingAhead(int32_t* vertexStarts, int begin, int end);
// Packs the ranges' kept elements one after the other and numbers them 0 .. n-1.
void CombineGatheredElements(const GatherRange* ranges, int rangeCount, GatheredElements& out);
// max(minimum, trunc(largest extent x grid size)), clamped before the conversion.
int ComputeSortingCellSize(const MinMaxAABB& bounds, float normalizedGridSize, int minimumCellSize);
