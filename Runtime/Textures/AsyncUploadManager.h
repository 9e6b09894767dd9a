#pragma once
// The asynchronous upload of textures whose pixels lie in a resource file. The loading thread
// describes each upload in a FileTextureUploadInstruction and queues it; the asynchronous read
// thread reads the bytes into a ring buffer; job workers decrunch or rescale them; the thread that
// executes device commands uploads them within a time slice per frame. An AsyncFence names one
// queued upload: it is done once the instruction's sequence number has moved on.

#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Strings/QorvaString.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/Formats/Image.h"
#include "Textures/Texture.h"

#include <atomic>
#include <cstdint>

class AsyncUploadRingBuffer;
class GfxDevice;
class Object;
class SharedTextureData;
class Texture2D;
struct AsyncReadCommand;

// Texture data inside a buffer that somebody else owns: image count images of one full or partial
// mip chain each, back to back.
struct TextureDataView
{
    uint8_t* data = nullptr;
    uint64_t imageSize = 0;  // bytes of one image with its mips
    int width = 0;
    int height = 0;
    int imageCount = 0;
    TextureFormat format = 0;
    int mipCount = 0;

    void Clear() { *this = TextureDataView(); }
    // A reference over one mip of one image; an invalid reference for compressed formats.
    ImageReference GetImageReference(int image, int mip) const;
    // A private block holding a copy of the view (decrunched first when the view is crunched);
    // null after one error when decrunching fails. The caller releases it.
    SharedTextureData* CopyToSharedData() const;
    bool ExtractImage(ImageReference* destination, ImageReference::BlitMode mode, bool useMipLevel, int image) const;
    void ExtractCompressedImage(uint8_t* destination, int width, int height, int image) const;
};

// The packed word of an instruction.
struct UploadPackedWord
{
    static uint32_t Get(uint32_t word, int shift, int bits) { return (word >> shift) & ((1u << bits) - 1u); }
    static uint32_t Set(uint32_t word, int shift, int bits, uint32_t value)
    {
        const uint32_t mask = ((1u << bits) - 1u) << shift;
        return (word & ~mask) | ((value << shift) & mask);
    }
    enum
    {
        kMipCountShift = 0, kMipCountBits = 8,
        kAnisoShift = 8, kAnisoBits = 6,
        kDimensionShift = 14, kDimensionBits = 4,
        kUsageShift = 18, kUsageBits = 4,
        kFilterShift = 22, kFilterBits = 3,
        kWrapShift = 25, kWrapBits = 2,
        kColorSpaceShift = 27, kColorSpaceBits = 2,
        kNeedsScalingShift = 29,
        kUploadUnscaledShift = 30,
        kHasMipsShift = 31
    };
};

struct FileTextureUploadInstruction
{
    void* link[2] = {nullptr, nullptr};  // the free-instruction stack's words (a stack node begins with them)
    TextureID textureID = 0;
    TextureID unscaledTextureID = 0;
    uint64_t dataSize = 0;  // bytes of one image in the file (after decrunching: decompressed bytes)
    uint64_t faceSize = 0;  // one cube face after decrunching; 0 otherwise
    int imageCount = 0;
    int width = 0;
    int height = 0;
    int dataMipCount = 0;  // mips the file data holds for each image
    int textureDataWidth = 0;
    int textureDataHeight = 0;
    int uploadFlags = 0;
    float mipBias = 0.0f;
    TextureFormat format = 0;
    uint32_t packed = 0;
    uint8_t* data = nullptr;             // the block in the ring buffer
    uint8_t* decrunchedData = nullptr;   // the decrunch job's output ("TempJobAlloc")
    TextureDataView paddedView;
    TextureDataView scaledView;
    Texture2D* owner = nullptr;
    uint32_t streamOffset = 0;
    uint32_t streamSize = 0;             // the byte count the stored record gives
    std::atomic<int> sequenceNumber{1};  // never 0; raised when the instruction finishes
    int ringSize = 0;
    JobFence jobFence;
    QorvaStr filePath;
    QorvaStr name;
    uint8_t jobState = 0;                // 0 none, 1 scale job scheduled, 2 decrunch job scheduled
    bool readFailed = false;             // the bytes never arrived (or the record did not describe them)

    int GetMipCount() const { return static_cast<int>(UploadPackedWord::Get(packed, UploadPackedWord::kMipCountShift, 8)); }
    int GetDimension() const { return static_cast<int>(UploadPackedWord::Get(packed, UploadPackedWord::kDimensionShift, 4)); }
    int GetUsageMode() const { return static_cast<int>(UploadPackedWord::Get(packed, UploadPackedWord::kUsageShift, 4)); }
    int GetColorSpace() const { return static_cast<int>(UploadPackedWord::Get(packed, UploadPackedWord::kColorSpaceShift, 2)); }
    bool NeedsScaling() const { return (packed >> UploadPackedWord::kNeedsScalingShift) & 1u; }
    bool UploadsUnscaled() const { return (packed >> UploadPackedWord::kUploadUnscaledShift) & 1u; }
    bool HasMips() const { return (packed >> UploadPackedWord::kHasMipsShift) & 1u; }
    // The settings record the packed word and the mip bias describe.
    TextureSettings GetSettings() const;
};

// The device operations' view of a fence (GfxDeviceTypes.h) holds the instruction and its sequence
// number when queued.
inline AsyncFence MakeAsyncFence(FileTextureUploadInstruction* instruction, int sequence)
{
    AsyncFence fence;
    fence.instruction = instruction;
    fence.sequence = sequence;
    return fence;
}

class AsyncUploadManager
{
public:
    enum { kSlotCount = 32, kPoolSize = 32 };

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // A cleared instruction from the pool (a new one when the pool is empty).
    FileTextureUploadInstruction* GetFreeInstruction();
    AsyncFence QueueInstruction(FileTextureUploadInstruction* instruction);
    static bool IsFenceDone(const AsyncFence& fence);
    // Blocks until the read at the read slot is no longer in flight (at once when nothing is queued).
    void WaitForCurrentRead();
    // One step on the thread that executes device commands.
    void Update(GfxDevice& device, int timeSliceMs, int bufferSizeMB);

    int GetIssuedCount() const { return m_IssuedCount; }
    int GetCompletedCount() const { return m_CompletedCount; }
    int GetQueuedCount() const { return m_QueuedCount.load(std::memory_order_acquire); }
    uint32_t GetRingCapacity() const;
    int GetLargestRingSize() const { return m_LargestRingSize; }
    bool HasRingBuffer() const { return m_Ring != nullptr; }

private:
    struct ReadSlot;
    void ProcessCompletedReads();
    void IssueReads();
    void ResizeRingBuffer(int bufferSizeMB);
    bool UploadInstruction(GfxDevice& device, FileTextureUploadInstruction& instruction);
    void FinishInstruction(FileTextureUploadInstruction& instruction);
    void ReturnInstruction(FileTextureUploadInstruction* instruction);
    AtomicNode* GetNode(AtomicStack& stack);
    FileTextureUploadInstruction* TakeNextForRead();
    bool ScheduleJobIfNeeded(FileTextureUploadInstruction& instruction);

    int m_IssuedCount;
    int m_CompletedCount;
    std::atomic<int> m_QueuedCount;
    int m_RingCapacity;
    int m_RequestedRingSize;
    int m_LargestRingSize;
    int m_WriteSlot;
    int m_ReadSlot;
    AtomicQueue* m_ReadQueue;
    FileTextureUploadInstruction* m_HeldBack;
    AtomicQueue* m_UploadQueue;
    ReadSlot* m_Slots;
    AsyncUploadRingBuffer* m_Ring;
    AtomicStack* m_ReadNodes;
    AtomicStack* m_UploadNodes;
    AtomicStack* m_InstructionPool;
};

void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();
// Null while none exists.
AsyncUploadManager* GetAsyncUploadManagerPtr();
AsyncUploadManager& GetAsyncUploadManager();

// The quality level's "asyncUploadTimeSlice" (ms) and "asyncUploadBufferSize" (MB), read through a
// function the quality settings install; 2 and 4 without one.
typedef void (*AsyncUploadQualityFunction)(int& timeSliceMs, int& bufferSizeMB);
void SetAsyncUploadQualityFunction(AsyncUploadQualityFunction function);
void GetAsyncUploadQuality(int& timeSliceMs, int& bufferSizeMB);

// The per-frame step (player loop and preload integration): runs the device's upload step with the
// quality level's time slice and buffer size.
void ProcessAsyncTextureUploads();
// The fence of a Texture2D (or subclass); an empty fence for other objects.
AsyncFence GetTextureAsyncFence(Object& object);

// The upload paths, on the thread that executes device commands.
bool UploadTexture2DFromInstruction(GfxDevice& device, FileTextureUploadInstruction& instruction,
                                    const TextureSettings& settings);
bool UploadCubemapFromInstruction(GfxDevice& device, FileTextureUploadInstruction& instruction,
                                  const TextureSettings& settings);

// The jobs (run on the spot when the job queue has no workers).
void DoDeCruncherJob(void* instruction);
void ScaleAndPadUploadDataJob(void* instruction);

// Connects the device's upload operations and the preload manager's fence test to this manager.
void ConnectAsyncUploadManager();
void DisconnectAsyncUploadManager();
