#pragma once

#include <cstdint>
#include <cstring>

// Estimate of the memory that the screen's buffers take.
class ScreenMemoryEstimator
{
public:
    virtual ~ScreenMemoryEstimator() {}
    // Arguments after height that are negative keep their old value.
    virtual void SetScreenParameters(int width, int height, int bytesPerPixel1, int bytesPerPixel2,
                                     int bytesPerPixel3, int antiAliasing);
    int64_t GetEstimate() const { return m_Estimate; }

    int m_Width = 64;
    int m_Height = 64;
    int m_BytesPerPixel1 = 4;
    int m_BytesPerPixel2 = 4;
    int m_BytesPerPixel3 = 4;
    int m_AntiAliasing = 0;
    int64_t m_Estimate = 49152;
};

struct GfxStateChangeStats
{
    int32_t renderTargetChanges;
    int32_t setPassCalls;
    int32_t shaderChanges;
    int32_t textureChanges;
};

struct GfxDrawCallStats
{
    int32_t calls;
    int32_t batches;
    int32_t triangles;
    int32_t vertices;
    int32_t counters[17];
    // Writes into vertex and index buffers (a map or an update with data) and their bytes.
    int32_t vertexBufferUploads;
    int32_t vertexBufferUploadBytes;
    int32_t indexBufferUploads;
    int32_t indexBufferUploadBytes;
};
static_assert(sizeof(GfxDrawCallStats) == 100, "draw counters are a 100-byte block");

// Per-frame statistics of a device.
struct GfxFrameStats
{
    ScreenMemoryEstimator screen;
    GfxStateChangeStats stateChanges;
    GfxDrawCallStats drawCalls;
    uint64_t totals[2];
    uint8_t memoryStats[64];
    double startTime = 0.0;
    float accumulatedTime = 0.0f;
    int32_t extraValue = 0;
    bool running = false;

    GfxFrameStats() { ResetCounters(); }
    // A write of `bytes` into a vertex or index buffer (a map, or an update with data), while the
    // statistics run.
    void CountBufferUpload(bool indexBuffer, uint64_t bytes)
    {
        if (!running)
            return;
        if (indexBuffer)
        {
            ++drawCalls.indexBufferUploads;
            drawCalls.indexBufferUploadBytes += static_cast<int32_t>(bytes);
        }
        else
        {
            ++drawCalls.vertexBufferUploads;
            drawCalls.vertexBufferUploadBytes += static_cast<int32_t>(bytes);
        }
    }
    void ResetCounters()
    {
        std::memset(&stateChanges, 0, sizeof(stateChanges));
        std::memset(&drawCalls, 0, sizeof(drawCalls));
        std::memset(totals, 0, sizeof(totals));
        std::memset(memoryStats, 0, sizeof(memoryStats));
    }
    // Counters, totals, accumulated time and the further value; not the estimator, start or flag.
    void CopyDrawStatsFrom(const GfxFrameStats& other)
    {
        stateChanges = other.stateChanges;
        drawCalls = other.drawCalls;
        std::memcpy(totals, other.totals, sizeof(totals));
        std::memcpy(memoryStats, other.memoryStats, sizeof(memoryStats));
        accumulatedTime = other.accumulatedTime;
        extraValue = other.extraValue;
    }
};
