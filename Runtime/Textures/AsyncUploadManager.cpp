/*
 * Streams texture pixels from files to the graphics device without stalling the caller. A queued
 * instruction gets a block of the ring buffer and a read slot, its finished read passes through a
 * decrunch or scale job where one is needed, and the upload queue then carries it to the device.
 * Update drives all these stages, and instructions leave the ring in the order their blocks were
 * taken, because it releases its oldest block first. The issued, completed and queued counts tell
 * when the ring is unused and may be replaced or dropped. Moving an instruction's sequence number
 * completes its fence, and the pooled instruction can then be used again. The free functions at
 * the end own the process-wide manager and connect it to the device layer through a handler table.
 */
#include "Textures/AsyncUploadManager.h"

#include "Foundation/AsyncIO/AsyncReadManager.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Time/Timer.h"
#include "Files/FileSystem/FileSystem.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Textures/AsyncUploadRingBuffer.h"
#include "Textures/CrunchTranscoding.h"
#include "Textures/Cubemap.h"
#include "Textures/SharedTextureData.h"
#include "Textures/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// Null until CreateAsyncUploadManager runs and again after DestroyAsyncUploadManager, so the
// handlers below test it on each call.
AsyncUploadManager* gAsyncUploadManager = nullptr;
// Optional; while it is null, GetAsyncUploadQuality gives its own defaults.
AsyncUploadQualityFunction gQualityFunction = nullptr;

// Both CopyToSharedData and ScheduleJobIfNeeded decide by this test whether to decrunch, so a
// further crunched format has to be added here to be unpacked at all.
bool IsCrunchedFormat(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

// Rounds up to a multiple of 16: 0 stays 0, 16 stays 16, and 17 becomes 32.
uint64_t AlignTo16(uint64_t value) { return (value + 15u) & ~uint64_t(15u); }

// Whether the job queue has workers to run a job on; without them jobs run on the spot.
bool HasJobWorkers() { return JobSystemExists() && GetJobQueueThreadCount() > 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TextureDataView

ImageReference TextureDataView::GetImageReference(int image, int mip) const
{
    // An empty reference is the answer for anything that cannot be addressed, and callers check it
    // with IsValidImage. A mip count of 0 is read as one mip. Compressed formats are refused
    // because their data is not laid out as rows of single pixels.
    if (data == nullptr || image < 0 || image >= imageCount || mip < 0 || mip >= std::max(mipCount, 1) ||
        IsCompressedTextureFormat(format))
        return ImageReference();
    // Each mip halves the size but never falls below one pixel: an 8x2 image has a 2x1 mip 2, as 2
    // >> 2 would give 0.
    const int mipWidth = std::max(width >> mip, 1);
    const int mipHeight = std::max(height >> mip, 1);
    // Images follow each other imageSize bytes apart, and within an image the mips follow each
    // other; the last term is the offset of the wanted mip in its image.
    uint8_t* start = data + imageSize * static_cast<uint64_t>(image) + CalculateImageMipMapSize(width, height, format, mip);
    return ImageReference(mipWidth, mipHeight, GetRowBytesFromWidthAndFormat(mipWidth, format), format, start);
}

// Gives a copy the caller must Release, already decrunched if the view's format is crunched. The
// result is null for an empty view, for an image too large for the int size that Create takes, and
// when decrunching fails.
SharedTextureData* TextureDataView::CopyToSharedData() const
{
    if (data == nullptr || imageCount <= 0 || imageSize == 0 || imageSize > static_cast<uint64_t>(INT_MAX))
        return nullptr;
    SharedTextureData* copy = SharedTextureData::Create(kMemTempJobAlloc, width, height, format, static_cast<int>(imageSize),
                                                        imageCount, std::max(mipCount, 1), false, true);
    std::memcpy(copy->GetData(), data, imageSize * static_cast<uint64_t>(imageCount));
    if (!IsCrunchedFormat(format))
        return copy;
    SharedTextureData* decrunched = QORVA_NEW(SharedTextureData, kMemTempJobAlloc)(kMemTempJobAlloc);
    const bool ok = decrunched->Decrunch(*copy);
    // Released before the result is tested, so the failure path below has only the new object left
    // to give back.
    copy->Release();
    if (!ok)
    {
        ErrorString("Decrunching failed.");
        decrunched->Release();
        return nullptr;
    }
    return decrunched;
}

// Each call copies all images of the view, and decrunches them if needed, to extract just one.
// Code that needs many mips or images should take one copy and extract from that, as
// ScaleAndPadUploadDataJob does.
bool TextureDataView::ExtractImage(ImageReference* destination, ImageReference::BlitMode mode, bool useMipLevel,
                                   int image) const
{
    SharedTextureData* copy = CopyToSharedData();
    if (copy == nullptr)
        return false;
    const bool ok = copy->ExtractImage(destination, mode, useMipLevel, image);
    copy->Release();
    return ok;
}

// When no copy can be made, the destination keeps its bytes and the caller gets no sign of it.
void TextureDataView::ExtractCompressedImage(uint8_t* destination, int destinationWidth, int destinationHeight,
                                             int image) const
{
    SharedTextureData* copy = CopyToSharedData();
    if (copy == nullptr)
        return;
    copy->ExtractCompressedImage(destination, destinationWidth, destinationHeight, image);
    copy->Release();
}

// Filter, anisotropy and wrap mode share one packed word; the mip bias is a float with its own
// field.
TextureSettings FileTextureUploadInstruction::GetSettings() const
{
    TextureSettings settings;
    settings.m_FilterMode = static_cast<int>(UploadPackedWord::Get(packed, UploadPackedWord::kFilterShift, 3));
    settings.m_Aniso = static_cast<int>(UploadPackedWord::Get(packed, UploadPackedWord::kAnisoShift, 6));
    settings.m_WrapMode = static_cast<int>(UploadPackedWord::Get(packed, UploadPackedWord::kWrapShift, 2));
    settings.m_MipBias = mipBias;
    return settings;
}

// ---------------------------------------------------------------------------------------------
// AsyncUploadManager

struct AsyncUploadManager::ReadSlot
{
    // Used as a circle: IssueReads fills the command at m_WriteSlot and ProcessCompletedReads
    // empties the one at m_ReadSlot. A slot becomes idle again only after its instruction has
    // moved on to the upload queue.
    AsyncReadCommand command[kSlotCount];  // status idle (3) = free
};

namespace
{
// Nodes come from kMemGfxDevice, so every place that deletes one has to name the same label.
AtomicNode* NewNode() { return QORVA_NEW(AtomicNode, kMemGfxDevice)(); }

void FillNodeStack(AtomicStack& stack, int count)
{
    for (int i = 0; i < count; ++i)
        stack.Push(NewNode());
}

void FreeNodeStack(AtomicStack& stack)
{
    while (AtomicNode* node = stack.Pop())
        QORVA_DELETE(node, kMemGfxDevice);
}

// A pooled instruction serves as its own stack node, so the pool needs no extra allocation. The
// cast relies on the start of the instruction having the layout of an AtomicNode, and the stack
// overwrites those bytes while the instruction is pooled.
AtomicNode* AsNode(FileTextureUploadInstruction* instruction) { return reinterpret_cast<AtomicNode*>(instruction); }

// Clears an instruction for reuse; its sequence number goes on counting, so that fences of its
// earlier uses stay done.
void ResetInstruction(FileTextureUploadInstruction& instruction)
{
    // The links still hold what the pool's stack left in them.
    instruction.link[0] = instruction.link[1] = nullptr;
    instruction.textureID = instruction.unscaledTextureID = 0;
    instruction.dataSize = instruction.faceSize = 0;
    instruction.imageCount = instruction.width = instruction.height = instruction.dataMipCount = 0;
    instruction.textureDataWidth = instruction.textureDataHeight = 0;
    instruction.uploadFlags = 0;
    instruction.mipBias = 0.0f;
    instruction.format = 0;
    instruction.packed = 0;
    instruction.data = nullptr;
    // Only the pointer is cleared, nothing is freed: whoever owns decrunched data must free it
    // before the reset, as Update does.
    instruction.decrunchedData = nullptr;
    instruction.paddedView.Clear();
    instruction.scaledView.Clear();
    instruction.owner = nullptr;
    instruction.streamOffset = instruction.streamSize = 0;
    instruction.ringSize = 0;
    instruction.jobFence = JobFence();
    instruction.filePath.clear();
    instruction.name.clear();
    // 0 means that no job was started yet; ScheduleJobIfNeeded sets 1 for scaling and 2 for
    // decrunching.
    instruction.jobState = 0;
    instruction.readFailed = false;
}

// The ring bytes an instruction takes: the file bytes, then the scaled and the padded views, each
// with the slack of its format, every piece starting 16-byte aligned. 0 when it does not fit an int.
uint64_t RingBytesFor(const FileTextureUploadInstruction& instruction, uint64_t& scaledOffset, uint64_t& paddedOffset)
{
    // Leaving the slack aside, one image of 100 file bytes takes 112. With a scaled view of 250
    // bytes, that view starts at 112 and takes 256, so the padded view starts at 368. The sum is
    // kept in 64 bits and returned whole; IssueReads compares it with its own limit.
    uint64_t total = AlignTo16(static_cast<uint64_t>(instruction.imageCount) * instruction.dataSize +
                               GetImageDataPaddingBytes(instruction.format));
    // Without scaling both offsets equal the total and point at no view, so they are used only
    // when NeedsScaling holds.
    scaledOffset = paddedOffset = total;
    if (instruction.NeedsScaling())
    {
        const TextureDataView& scaled = instruction.scaledView;
        total += AlignTo16(static_cast<uint64_t>(scaled.imageCount) * scaled.imageSize + GetImageDataPaddingBytes(scaled.format));
        paddedOffset = total;
        const TextureDataView& padded = instruction.paddedView;
        total += AlignTo16(static_cast<uint64_t>(padded.imageCount) * padded.imageSize + GetImageDataPaddingBytes(padded.format));
    }
    return total;
}
}  // namespace

AsyncUploadManager::AsyncUploadManager()
    : m_IssuedCount(0), m_CompletedCount(0), m_QueuedCount(0), m_RingCapacity(0), m_RequestedRingSize(0),
      m_LargestRingSize(0), m_WriteSlot(0), m_ReadSlot(0), m_HeldBack(nullptr), m_Ring(nullptr)
{
    // Each queue needs a dummy node from the start; the destructor frees the one that is left at
    // the end as the queue's tail.
    m_ReadQueue = QORVA_NEW(AtomicQueue, kMemGfxDevice)(NewNode());
    m_UploadQueue = QORVA_NEW(AtomicQueue, kMemGfxDevice)(NewNode());
    m_Slots = QORVA_NEW(ReadSlot, kMemGfxDevice)();
    m_ReadNodes = QORVA_NEW(AtomicStack, kMemGfxDevice)();
    m_UploadNodes = QORVA_NEW(AtomicStack, kMemGfxDevice)();
    m_InstructionPool = QORVA_NEW(AtomicStack, kMemGfxDevice)();
    // The pools are only a head start. GetNode and GetFreeInstruction allocate when one runs dry,
    // and what they allocate joins the pool on its return.
    FillNodeStack(*m_ReadNodes, kPoolSize);
    FillNodeStack(*m_UploadNodes, kPoolSize);
    for (int i = 0; i < kPoolSize; ++i)
        m_InstructionPool->Push(AsNode(QORVA_NEW(FileTextureUploadInstruction, kMemGfxDevice)()));
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Reads still in flight write into the ring: wait for them before it goes.
    for (AsyncReadCommand& command : m_Slots->command)
        command.WaitForCompletion();
    // Empties a queue and frees its nodes along with the instructions they carry. The fence is
    // waited for first, because a job holds a pointer to its instruction.
    auto drain = [this](AtomicQueue& queue, bool instructions) {
        while (AtomicNode* node = queue.Dequeue())
        {
            if (instructions)
            {
                auto* instruction = static_cast<FileTextureUploadInstruction*>(node->GetData(0));
                SyncFence(instruction->jobFence);
                if (instruction->decrunchedData != nullptr)
                    QORVA_FREE(kMemTempJobAlloc, instruction->decrunchedData);
                QORVA_DELETE(instruction, kMemGfxDevice);
            }
            QORVA_DELETE(node, kMemGfxDevice);
        }
    };
    drain(*m_ReadQueue, true);
    drain(*m_UploadQueue, true);
    // A held back instruction is in neither queue and in no slot, so it has to be freed on its
    // own.
    if (m_HeldBack != nullptr)
        QORVA_DELETE(m_HeldBack, kMemGfxDevice);
    for (AsyncReadCommand& command : m_Slots->command)
        if (command.userData != nullptr && command.GetStatus() != AsyncReadCommand::kStatusIdle)
            QORVA_DELETE(static_cast<FileTextureUploadInstruction*>(command.userData), kMemGfxDevice);
    while (AtomicNode* node = m_InstructionPool->Pop())
        QORVA_DELETE(reinterpret_cast<FileTextureUploadInstruction*>(node), kMemGfxDevice);
    FreeNodeStack(*m_ReadNodes);
    FreeNodeStack(*m_UploadNodes);
    // Each drained queue still owns its dummy node, which is then its tail.
    QORVA_DELETE(m_ReadQueue->GetTail(), kMemGfxDevice);
    QORVA_DELETE(m_UploadQueue->GetTail(), kMemGfxDevice);
    QORVA_DELETE(m_ReadQueue, kMemGfxDevice);
    QORVA_DELETE(m_UploadQueue, kMemGfxDevice);
    QORVA_DELETE(m_ReadNodes, kMemGfxDevice);
    QORVA_DELETE(m_UploadNodes, kMemGfxDevice);
    QORVA_DELETE(m_InstructionPool, kMemGfxDevice);
    QORVA_DELETE(m_Slots, kMemGfxDevice);
    if (m_Ring != nullptr)
        QORVA_DELETE(m_Ring, kMemGfxDevice);
}

// 0 while no ring exists, which is the case before the first queued work is handled and again once
// ResizeRingBuffer finds all of it done.
uint32_t AsyncUploadManager::GetRingCapacity() const { return m_Ring != nullptr ? m_Ring->GetCapacity() : 0; }

AtomicNode* AsyncUploadManager::GetNode(AtomicStack& stack)
{
    AtomicNode* node = stack.Pop();
    return node != nullptr ? node : NewNode();
}

// The instruction comes back cleared but with its old sequence number, so a fence of an earlier
// use does not become open again.
FileTextureUploadInstruction* AsyncUploadManager::GetFreeInstruction()
{
    AtomicNode* node = m_InstructionPool->Pop();
    FileTextureUploadInstruction* instruction = node != nullptr ? reinterpret_cast<FileTextureUploadInstruction*>(node)
                                                                : QORVA_NEW(FileTextureUploadInstruction, kMemGfxDevice)();
    ResetInstruction(*instruction);
    return instruction;
}

// From the push on, another caller may take the instruction, so it must not be touched afterwards.
void AsyncUploadManager::ReturnInstruction(FileTextureUploadInstruction* instruction)
{
    instruction->owner = nullptr;
    m_InstructionPool->Push(AsNode(instruction));
}

AsyncFence AsyncUploadManager::QueueInstruction(FileTextureUploadInstruction* instruction)
{
    // The fence is made before the instruction is enqueued. Once it is in the queue, an Update on
    // another thread could finish it and move the number, and a fence made then would stand for a
    // later use.
    const AsyncFence fence = MakeAsyncFence(instruction, instruction->sequenceNumber.load(std::memory_order_acquire));
    AtomicNode* node = GetNode(*m_ReadNodes);
    node->SetData(0, instruction);
    m_ReadQueue->Enqueue(node);
    // ResizeRingBuffer compares this count with the issued one to learn whether work is still
    // waiting.
    m_QueuedCount.fetch_add(1, std::memory_order_acq_rel);
    return fence;
}

// A fence remembers the sequence number its instruction had when it was queued, and any other
// number means that this use is over: a fence with 5 is done once the instruction shows 6. A fence
// without an instruction is done from the start. The instruction is read through the pointer, so
// it must still exist.
bool AsyncUploadManager::IsFenceDone(const AsyncFence& fence)
{
    if (fence.instruction == nullptr)
        return true;
    const auto* instruction = static_cast<const FileTextureUploadInstruction*>(fence.instruction);
    return instruction->sequenceNumber.load(std::memory_order_acquire) != fence.sequence;
}

// Waits for the file read in the oldest slot and no more. The upload and the fence still need an
// Update, so a caller waiting for a fence has to alternate the two.
void AsyncUploadManager::WaitForCurrentRead()
{
    if (m_QueuedCount.load(std::memory_order_acquire) == 0)
        return;
    m_Slots->command[m_ReadSlot].WaitForCompletion();
}

void AsyncUploadManager::Update(GfxDevice& device, int timeSliceMs, int bufferSizeMB)
{
    const uint64_t start = GetHighPrecisionTicks();
    // Comes before the loop so that reads finished since the last call can be uploaded in this
    // one.
    ProcessCompletedReads();
    // The time is checked before each instruction, not during it, so one large upload can overrun
    // the slice. A slice of 2 allows new uploads to start for 2,000,000 ns; 0 or less uploads
    // nothing, though reads are still collected and issued.
    while (TicksToNanoseconds(GetHighPrecisionTicks() - start) < static_cast<uint64_t>(std::max(timeSliceMs, 0)) * 1000000u)
    {
        AtomicNode* node = m_UploadQueue->Dequeue();
        if (node == nullptr)
            break;
        // The instruction is read out before the node goes back to its stack, where the node may
        // be reused.
        auto* instruction = static_cast<FileTextureUploadInstruction*>(node->GetData(0));
        m_UploadNodes->Push(node);
        // ProcessCompletedReads queues an instruction with a job only after its fence is done, so
        // no work is left to wait for here.
        SyncFence(instruction->jobFence);
        // A failed read skips the upload but is still finished: its fence must complete or a
        // waiting thread would never go on, and its ring block must be released in turn.
        if (instruction->readFailed)
        {
            printf_console("async texture load: failed to load %s from %s\n", instruction->name.c_str(),
                           instruction->filePath.c_str());
            FinishInstruction(*instruction);
            continue;
        }
        const bool ok = UploadInstruction(device, *instruction);
        if (instruction->decrunchedData != nullptr)
        {
            // Freed as soon as the upload call is over, and before FinishInstruction, whose reset
            // would drop the pointer.
            QORVA_FREE(kMemTempJobAlloc, instruction->decrunchedData);
            instruction->decrunchedData = nullptr;
        }
        if (!ok)
            ErrorString("AsyncResourceUpload failed.");
        // Has to happen before FinishInstruction, which clears both the name and the texture ID.
        if (!instruction->name.empty())
            device.SetTextureName(instruction->textureID, instruction->name.c_str());
        FinishInstruction(*instruction);
    }
    // Runs after the uploads, which may have completed the last open instruction, and before
    // IssueReads, which does nothing without a ring.
    ResizeRingBuffer(bufferSizeMB);
    IssueReads();
}

bool AsyncUploadManager::UploadInstruction(GfxDevice& device, FileTextureUploadInstruction& instruction)
{
    TextureSettings settings = instruction.GetSettings();
    // Uses the format as it is now: for decrunched data, DoDeCruncherJob has already replaced the
    // crunched one.
    settings.ResolveFilterForFormat(instruction.format);
    switch (instruction.GetDimension())
    {
        case kTexDim2D: return UploadTexture2DFromInstruction(device, instruction, settings);
        case kTexDimCUBE: return UploadCubemapFromInstruction(device, instruction, settings);
        default: return false;
    }
}

// Completes the fence: the counts and the sequence number move on, the ring block (always the
// oldest, as instructions leave in the order their blocks were taken) is released, and the
// instruction goes back to the pool.
void AsyncUploadManager::FinishInstruction(FileTextureUploadInstruction& instruction)
{
    // Catches up with m_IssuedCount, which also counts instructions that failed without a read.
    ++m_CompletedCount;
    // The size is 0 for instructions that failed before they got a block; they have nothing to
    // release.
    if (instruction.ringSize > 0 && m_Ring != nullptr)
        m_Ring->Release(static_cast<uint32_t>(instruction.ringSize));
    instruction.ringSize = 0;
    instruction.data = nullptr;
    FileTextureUploadInstruction* done = &instruction;
    ResetInstruction(instruction);
    // The last touch: once the number moves, the waiting thread may go on.
    done->sequenceNumber.fetch_add(1, std::memory_order_acq_rel);
    // If the count wraps round to 0, it moves on to 1.
    if (done->sequenceNumber.load(std::memory_order_relaxed) == 0)
        done->sequenceNumber.store(1, std::memory_order_release);
    ReturnInstruction(done);
}

// Returns whether the instruction has a job whose fence must be watched, not whether this call
// started one. ProcessCompletedReads asks again on each Update until the job is done.
bool AsyncUploadManager::ScheduleJobIfNeeded(FileTextureUploadInstruction& instruction)
{
    // Tested before the format, because a decrunch job changes the format: without this test a
    // second call could start a second job or take a crunched texture for one without a job.
    if (instruction.jobState != 0)
        return true;
    const bool scale = instruction.NeedsScaling();
    if (!scale && !IsCrunchedFormat(instruction.format))
        return false;
    // Scaling is preferred when both apply, because the scaling job takes its source through
    // CopyToSharedData, which decrunches as well.
    instruction.jobState = scale ? 1 : 2;
    JobFunc job = scale ? ScaleAndPadUploadDataJob : DoDeCruncherJob;
    // Without workers the job is finished when this call returns, and the fence stays as the reset
    // left it.
    if (HasJobWorkers())
        ScheduleJobIntoFence(instruction.jobFence, job, &instruction);
    else
        job(&instruction);
    return true;
}

// Collects finished reads strictly in the order they were issued. A slot that is still reading, or
// whose job is still running, stops the round even if later slots are ready, since overtaking
// would break the release order of the ring.
void AsyncUploadManager::ProcessCompletedReads()
{
    // One round over the slots is enough, as no new reads are issued in here.
    for (int step = 0; step < kSlotCount; ++step)
    {
        AsyncReadCommand& command = m_Slots->command[m_ReadSlot];
        const AsyncReadCommand::Status status = command.GetStatus();
        if (status == AsyncReadCommand::kStatusInProgress || status == AsyncReadCommand::kStatusIdle)
            return;
        auto* instruction = static_cast<FileTextureUploadInstruction*>(command.userData);
        if (status == AsyncReadCommand::kStatusFailed)
        {
            // The failure travels through the upload queue, so ring blocks are still released in
            // the order they were taken.
            instruction->readFailed = true;
        }
        else if (ScheduleJobIfNeeded(*instruction) && !::IsFenceDone(instruction->jobFence))
            return;  // later slots wait for this one
        AtomicNode* node = GetNode(*m_UploadNodes);
        node->SetData(0, instruction);
        m_UploadQueue->Enqueue(node);
        // The instruction now belongs to the upload queue. The slot lets go of it before the idle
        // status marks the slot as free.
        command.userData = nullptr;
        command.status.store(AsyncReadCommand::kStatusIdle, std::memory_order_release);
        // Moves in step with m_WriteSlot, so both visit the slots in the same order.
        m_ReadSlot = (m_ReadSlot + 1) % kSlotCount;
    }
}

FileTextureUploadInstruction* AsyncUploadManager::TakeNextForRead()
{
    // The held back instruction was taken from the queue earlier than anything still in it, so it
    // goes first.
    if (m_HeldBack != nullptr)
    {
        FileTextureUploadInstruction* instruction = m_HeldBack;
        m_HeldBack = nullptr;
        return instruction;
    }
    AtomicNode* node = m_ReadQueue->Dequeue();
    if (node == nullptr)
        return nullptr;
    auto* instruction = static_cast<FileTextureUploadInstruction*>(node->GetData(0));
    m_ReadNodes->Push(node);
    return instruction;
}

// Hands instructions to free slots until the queue is empty or one cannot be placed. That one is
// held back and ends the loop, so a smaller one behind it cannot overtake it. The next Update
// tries it again.
void AsyncUploadManager::IssueReads()
{
    if (m_Ring == nullptr)
        return;
    while (FileTextureUploadInstruction* instruction = TakeNextForRead())
    {
        AsyncReadCommand& command = m_Slots->command[m_WriteSlot];
        // All slots are in use when the next one to fill is not idle.
        if (command.GetStatus() != AsyncReadCommand::kStatusIdle)
        {
            m_HeldBack = instruction;
            return;
        }
        const uint64_t fileBytes = static_cast<uint64_t>(instruction->imageCount) * instruction->dataSize;
        uint64_t scaledOffset = 0;
        uint64_t paddedOffset = 0;
        const uint64_t ringBytes = RingBytesFor(*instruction, scaledOffset, paddedOffset);
        // The stored record must describe exactly the bytes the texture expects, and the block must
        // fit the ring's 32-bit sizes; otherwise the instruction fails without reading.
        if (fileBytes == 0 || fileBytes != instruction->streamSize || ringBytes >= 0x40000000u)
        {
            // Only a size mismatch gets this message. An instruction of 0 bytes whose record also
            // says 0 fails without it, and is still reported by Update.
            if (fileBytes != instruction->streamSize)
                ErrorString(Format("Texture '%s': the resource file holds %u bytes for it, but its data needs %llu; it "
                                   "stays without pixels",
                                   instruction->name.c_str(), instruction->streamSize,
                                   static_cast<unsigned long long>(fileBytes)));
            instruction->readFailed = true;
            // Counted as issued although nothing is read, because FinishInstruction will count it
            // as completed and the two must meet again.
            ++m_IssuedCount;
            AtomicNode* node = GetNode(*m_UploadNodes);
            node->SetData(0, instruction);
            m_UploadQueue->Enqueue(node);
            continue;
        }
        // A block has to be smaller than the ring, not equal to it, hence the one byte more in the
        // request: a block of 5,242,880 bytes asks for a ring of 5,242,881.
        if (ringBytes >= m_Ring->GetCapacity())
        {
            // Larger than the ring: held back until the ring can be replaced by one that holds it.
            m_RequestedRingSize = std::max(m_RequestedRingSize, static_cast<int>(ringBytes) + 1);
            m_HeldBack = instruction;
            return;
        }
        uint8_t* block = m_Ring->Allocate(static_cast<uint32_t>(ringBytes));
        // The ring has no room at the moment; blocks come free as FinishInstruction runs for older
        // instructions.
        if (block == nullptr)
        {
            m_HeldBack = instruction;
            return;
        }
        instruction->ringSize = static_cast<int>(ringBytes);
        instruction->data = block;
        // The views describe their sizes from the start but get memory only now. The file bytes
        // lie at the start of the block, and the job later fills the views behind them.
        if (instruction->NeedsScaling())
        {
            instruction->scaledView.data = block + scaledOffset;
            instruction->paddedView.data = block + paddedOffset;
        }
        command.kind = AsyncReadCommand::kRead;
        command.fileName = instruction->filePath;
        command.offset = instruction->streamOffset;
        command.size = fileBytes;
        command.buffer = block;
        // ProcessCompletedReads finds the instruction again through this pointer. Until then the
        // slot holds it, and the ring block must stay in place as the target of the read.
        command.userData = instruction;
        AsyncReadManager::Request(command);
        ++m_IssuedCount;
        m_WriteSlot = (m_WriteSlot + 1) % kSlotCount;
    }
}

void AsyncUploadManager::ResizeRingBuffer(int bufferSizeMB)
{
    // With both counts equal, no read, job or waiting upload holds a pointer into the ring, which
    // is the one state in which it may be deleted.
    if (m_IssuedCount != m_CompletedCount)
        return;
    int expected = m_IssuedCount;
    // Succeeds only if nothing was queued beyond what was issued. With 7 queued, issued and
    // completed, the counts restart at 0 and the ring goes; with 8 queued it stays. Comparing and
    // clearing is one atomic step, so an instruction counted by another thread just before it
    // makes it fail rather than get lost. With nothing queued at all, 0 matches 0 and no ring is
    // created.
    if (m_HeldBack == nullptr && m_QueuedCount.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
    {
        // Everything queued is done: the ring goes until work comes again.
        if (m_Ring != nullptr)
            QORVA_DELETE(m_Ring, kMemGfxDevice);
        m_Ring = nullptr;
        m_RingCapacity = 0;
        m_IssuedCount = m_CompletedCount = 0;
        return;
    }
    // The setting is held between 1 and 512 MB before it becomes bytes, so 4 gives 4,194,304 and
    // the largest value still fits an int.
    const int64_t fromSetting = static_cast<int64_t>(std::clamp(bufferSizeMB, 1, 512)) << 20;
    // The request only grows here and outlives the ring, so a ring created later is again large
    // enough for the biggest block that asked for it.
    m_RequestedRingSize = static_cast<int>(std::max<int64_t>(fromSetting, m_RequestedRingSize));
    // An existing ring is replaced only to grow; a lower setting takes no effect on it.
    if (m_Ring == nullptr || static_cast<uint32_t>(m_RequestedRingSize) > m_Ring->GetCapacity())
    {
        // The old ring goes first, so the two are not held in memory together.
        if (m_Ring != nullptr)
            QORVA_DELETE(m_Ring, kMemGfxDevice);
        m_Ring = QORVA_NEW(AsyncUploadRingBuffer, kMemGfxDevice)(static_cast<uint32_t>(m_RequestedRingSize));
        m_RingCapacity = static_cast<int>(m_Ring->GetCapacity());
        m_LargestRingSize = std::max(m_LargestRingSize, m_RingCapacity);
    }
}

// ---------------------------------------------------------------------------------------------
// Jobs

void DoDeCruncherJob(void* userData)
{
    FileTextureUploadInstruction& instruction = *static_cast<FileTextureUploadInstruction*>(userData);
    const bool cube = instruction.GetDimension() == kTexDimCUBE;
    const uint64_t bytes = static_cast<uint64_t>(instruction.imageCount) * instruction.dataSize;
    // Goes in as the size of the crunched data and is read back below as the size of the result;
    // the format is handled the same way.
    uint32_t byteCount = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
    TextureFormat format = instruction.format;
    uint8_t* result = DecrunchTextureData(instruction.data, byteCount, format, instruction.GetMipCount(), instruction.width,
                                          instruction.height, cube ? 6 : 1, kMemTempJobAlloc);
    if (result == nullptr)
    {
        ErrorString("DoDeCruncherJob failed.");
        return;
    }
    // The instruction owns this buffer from now on. It lies outside the ring, and Update frees it
    // with the same memory label after the upload.
    instruction.decrunchedData = result;
    instruction.format = format;
    // The decrunched bytes are one piece: all faces of a cube map, or the one image of a 2D texture.
    instruction.dataSize = byteCount;
    instruction.imageCount = 1;
    // The six faces are equal in size: 6,144 bytes give 1,024 for each.
    if (cube)
        instruction.faceSize = byteCount / 6;
}

// Fills the scaled and padded views in the ring block from the file bytes. It works on one shared
// copy for all images and mips, which also unpacks crunched data.
void ScaleAndPadUploadDataJob(void* userData)
{
    FileTextureUploadInstruction& instruction = *static_cast<FileTextureUploadInstruction*>(userData);
    TextureDataView source;
    source.data = instruction.data;
    source.imageSize = instruction.dataSize;
    source.width = instruction.width;
    source.height = instruction.height;
    source.imageCount = instruction.imageCount;
    source.format = instruction.format;
    source.mipCount = std::max(instruction.dataMipCount, 1);
    const TextureDataView& scaled = instruction.scaledView;
    const TextureDataView& pad = instruction.paddedView;
    // Parts of the views that no mip of the data fills read as 0xCD, as a new texture block does.
    for (const TextureDataView* view : {&scaled, &pad})
        if (view->data != nullptr)
            std::memset(view->data, 0xCD, view->imageSize * static_cast<uint64_t>(view->imageCount));
    SharedTextureData* own = source.CopyToSharedData();
    if (own == nullptr)
        return;
    // In this mode only the padded view is filled, which matches UploadTexture2DFromInstruction:
    // there it is the only view uploaded.
    const bool padded = instruction.GetUsageMode() == 6;
    const TextureFormat format = instruction.format;
    // Every mip the data holds; the views, at least as large as the data, have room for each.
    const int mipCount = source.mipCount;
    for (int image = 0; image < instruction.imageCount; ++image)
        for (int mip = 0; mip < mipCount; ++mip)
        {
            if (!padded)
            {
                // The scaled view gets each mip stretched to its own size. A mip the view does not
                // have gives an invalid reference and is skipped.
                ImageReference target = scaled.GetImageReference(image, mip);
                if (target.IsValidImage())
                    own->ExtractImage(&target, ImageReference::kBlitBilinear, true, image);
            }
            if (IsCompressedTextureFormat(format))
            {
                // GetImageReference refuses compressed formats, so the mip limit, the size and the
                // address are worked out here by the same layout rules.
                if (mip < pad.mipCount)
                {
                    const int mipWidth = std::max(pad.width >> mip, 1);
                    const int mipHeight = std::max(pad.height >> mip, 1);
                    uint8_t* start = pad.data + pad.imageSize * static_cast<uint64_t>(image) +
                                     CalculateImageMipMapSize(pad.width, pad.height, format, mip);
                    own->ExtractCompressedImage(start, mipWidth, mipHeight, image);
                }
            }
            else
            {
                // Copy mode rather than bilinear: the padded view takes the pixels without
                // stretching them.
                ImageReference target = pad.GetImageReference(image, mip);
                if (target.IsValidImage())
                    own->ExtractImage(&target, ImageReference::kBlitCopy, true, image);
            }
        }
    own->Release();
}

// ---------------------------------------------------------------------------------------------
// Upload paths

namespace
{
// Joins what differs between the uploads, the texture and its view, with the flags, usage mode and
// colour space that the whole instruction shares. A mip count of 0 is passed as 1.
bool UploadView(GfxDevice& device, TextureID texture, const TextureDataView& view, const FileTextureUploadInstruction& instruction)
{
    Texture2DUploadParams params = {texture,
                                    view.data,
                                    view.imageSize,
                                    view.width,
                                    view.height,
                                    std::max(view.mipCount, 1),
                                    view.format,
                                    static_cast<uint32_t>(instruction.uploadFlags),
                                    instruction.GetUsageMode(),
                                    instruction.GetColorSpace(),
                                    Texture::GetMasterTextureLimit(),
                                    &device};
    return UploadTexture2DData(params);
}

// A power of two has a single bit set: 8 & 7 is 0, while 12 & 11 is 8. Zero and negative values
// are ruled out first.
bool IsPOT(int value) { return value > 0 && (value & (value - 1)) == 0; }
}  // namespace

// Picks the source for one or two textures. Without scaling both get the same pixels; with scaling
// the main texture gets the scaled view and the unscaled one the padded view; in usage mode 6 the
// main texture gets the padded view alone.
bool UploadTexture2DFromInstruction(GfxDevice& device, FileTextureUploadInstruction& instruction, const TextureSettings& settings)
{
    const bool hasMips = instruction.HasMips();
    const TextureColorSpace colorSpace = instruction.GetColorSpace();
    const int kShadowSamplingNone = 2;
    bool result = false;
    if (!instruction.NeedsScaling())
    {
        TextureDataView source;
        // Decrunched data replaces the file bytes, and by then the instruction's size and format
        // describe it.
        source.data = instruction.decrunchedData != nullptr ? instruction.decrunchedData : instruction.data;
        source.imageSize = instruction.dataSize;
        source.width = instruction.width;
        source.height = instruction.height;
        source.imageCount = 1;
        source.format = instruction.format;
        // Never more mips than the data holds (a decrunched one holds what was asked of it).
        source.mipCount = instruction.decrunchedData != nullptr || instruction.dataMipCount <= 0
                              ? instruction.GetMipCount()
                              : std::min(instruction.GetMipCount(), instruction.dataMipCount);
        // Only this path can meet sizes that are no power of two and tells the settings so; the
        // scaled paths pass false.
        const bool npot = !IsPOT(instruction.width) || !IsPOT(instruction.height);
        result = UploadView(device, instruction.textureID, source, instruction);
        settings.Apply(device, instruction.textureID, kTexDim2D, hasMips, colorSpace, kShadowSamplingNone, npot);
        if (instruction.UploadsUnscaled())
        {
            result = UploadView(device, instruction.unscaledTextureID, source, instruction);
            settings.Apply(device, instruction.unscaledTextureID, kTexDim2D, hasMips, colorSpace, kShadowSamplingNone, npot);
        }
        return result;
    }
    if (instruction.GetUsageMode() != 6)
    {
        result = UploadView(device, instruction.textureID, instruction.scaledView, instruction);
        settings.Apply(device, instruction.textureID, kTexDim2D, hasMips, colorSpace, kShadowSamplingNone, false);
        if (instruction.UploadsUnscaled())
        {
            result = UploadView(device, instruction.unscaledTextureID, instruction.paddedView, instruction);
            settings.Apply(device, instruction.unscaledTextureID, kTexDim2D, hasMips, colorSpace, kShadowSamplingNone, false);
        }
        return result;
    }
    result = UploadView(device, instruction.textureID, instruction.paddedView, instruction);
    settings.Apply(device, instruction.textureID, kTexDim2D, hasMips, colorSpace, kShadowSamplingNone, false);
    return result;
}

bool UploadCubemapFromInstruction(GfxDevice& device, FileTextureUploadInstruction& instruction, const TextureSettings& settings)
{
    const uint8_t* source = instruction.decrunchedData != nullptr ? instruction.decrunchedData : instruction.data;
    // Holds for both sources: file data counts its images, while a decrunched cube map is one
    // image with the size of all faces together.
    const uint64_t dataSize = static_cast<uint64_t>(instruction.imageCount) * instruction.dataSize;
    const bool result = UploadCubemapData(instruction.textureID, source, dataSize, instruction.faceSize, instruction.width,
                                          instruction.height, instruction.GetMipCount(), instruction.format,
                                          static_cast<uint32_t>(instruction.uploadFlags), instruction.GetColorSpace(), &device);
    settings.Apply(device, instruction.textureID, kTexDimCUBE, instruction.HasMips(), instruction.GetColorSpace(), 2, false);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The process-wide manager and its connections

void CreateAsyncUploadManager()
{
    if (gAsyncUploadManager == nullptr)
        gAsyncUploadManager = QORVA_NEW(AsyncUploadManager, kMemGfxDevice)();
}

// Calling it twice does no harm, and a later CreateAsyncUploadManager starts with a new manager.
// Fences of the old one point to deleted instructions.
void DestroyAsyncUploadManager()
{
    if (gAsyncUploadManager == nullptr)
        return;
    QORVA_DELETE(gAsyncUploadManager, kMemGfxDevice);
    gAsyncUploadManager = nullptr;
}

// Never creates the manager, unlike GetAsyncUploadManager, so it suits callers that can do without
// one.
AsyncUploadManager* GetAsyncUploadManagerPtr() { return gAsyncUploadManager; }

AsyncUploadManager& GetAsyncUploadManager()
{
    CreateAsyncUploadManager();
    return *gAsyncUploadManager;
}

void SetAsyncUploadQualityFunction(AsyncUploadQualityFunction function) { gQualityFunction = function; }

void GetAsyncUploadQuality(int& timeSliceMs, int& bufferSizeMB)
{
    // Set before the call, so a quality function that leaves a value alone keeps the default of 2
    // ms or 4 MB.
    timeSliceMs = 2;
    bufferSizeMB = 4;
    if (gQualityFunction != nullptr)
        gQualityFunction(timeSliceMs, bufferSizeMB);
}

// Asks the device to do the work instead of calling Update itself. Nothing happens without a
// device for this thread or before the manager exists.
void ProcessAsyncTextureUploads()
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr || gAsyncUploadManager == nullptr)
        return;
    int timeSlice = 0;
    int bufferSize = 0;
    GetAsyncUploadQuality(timeSlice, bufferSize);
    device->AsyncResourceUpload(timeSlice, bufferSize);
}

// Objects other than a Texture2D get an empty fence.
AsyncFence GetTextureAsyncFence(Object& object)
{
    if (object.IsDerivedFrom(Texture2D::GetClassIDStatic()))
        return static_cast<Texture2D&>(object).GetAsyncFence();
    return AsyncFence();
}

namespace
{
void HandlerUpdate(GfxDevice& device, int timeSliceMs, int bufferSizeMB)
{
    if (gAsyncUploadManager != nullptr)
        gAsyncUploadManager->Update(device, timeSliceMs, bufferSizeMB);
}

bool HandlerIsFenceDone(const AsyncFence& fence)
{
    // Without a manager its instructions are gone too, so the fence counts as done and its pointer
    // is not read.
    return gAsyncUploadManager == nullptr || AsyncUploadManager::IsFenceDone(fence);
}

void HandlerWaitForCurrentRead()
{
    if (gAsyncUploadManager != nullptr)
        gAsyncUploadManager->WaitForCurrentRead();
}

// The entries follow the field order of GfxAsyncUploadHandler. The table is handed over by
// address, so it has to live as long as the connection.
const GfxAsyncUploadHandler kUploadHandler = {HandlerUpdate, HandlerIsFenceDone, HandlerWaitForCurrentRead};
}  // namespace

// The manager exists before the handler is set, so the first call through the table already finds
// it.
void ConnectAsyncUploadManager()
{
    CreateAsyncUploadManager();
    SetGfxAsyncUploadHandler(&kUploadHandler);
}

void DisconnectAsyncUploadManager()
{
    // The reverse order of connecting: the device layer loses the handler first, then the manager
    // it leads to is destroyed.
    SetGfxAsyncUploadHandler(nullptr);
    DestroyAsyncUploadManager();
}
