#pragma once
// Rebuilding a canvas's batches on the job workers: a parallel gather of the instructions into
// elements, their combine, the depth sort beside the fill of the elements' vertices (in element
// order), the batch build, and a device geometry job that copies the vertices in drawing order and
// writes the indices straight into the canvas's shared buffers. The main thread waits on the
// batch data's job fence before it reads the batches, and syncs the device job before it draws.

#include "UI/CanvasGeometry.h"

struct CanvasBatchSettings
{
    bool cullDegenerate = false;  // screen-space canvases drop elements that cover no area
    float gridSize = 0.0f;        // normalised sorting grid size
    int cellSize = 1;             // smallest sorting cell
};

// The most instructions one gather range starts with before another range is worth a job.
constexpr int kCanvasGatherMinInstructions = 1024;
// The fewest elements (items) one part of the vertex fill (copy) starts with before another part is
// worth a job.
constexpr int kCanvasFillMinItems = 512;
// The channels of the UI vertex: position, normal, colour, uv0, uv1, tangent.
constexpr uint32_t kUIVertexChannelMask = 0x9F;

// Returns at once; instructionCount 0 (the canvas is fully transparent) schedules nothing.
void ScheduleCanvasGeometryJobs(CanvasBatchData& data, int instructionCount, const CanvasInstruction* instructions, float canvasAlpha,
                                int vertexTotal, int indexTotal, const CanvasBatchSettings& settings);
// Makes sure the batch data holds buffers no one else holds, large enough for the counts.
void EnsureSharedBuffers(CanvasBatchData& data, int vertexCount, int indexCount);
// Waits for the batch job and for the device job (its buffer writes are then closed).
void SyncCanvasGeometryJobs(CanvasBatchData& data);

// The gather split of a run of instructions: ranges written, at most 16.
int ConfigureCanvasGatherRanges(GatherRange* ranges, int instructionCount);
// The canvas colour's alpha byte: alpha x 255 + 0.5, truncated toward zero (floored below zero),
// clamped to the byte.
uint8_t CanvasAlphaByte(float alpha);
