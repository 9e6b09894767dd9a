// Textures whose pixels lie in a resource file: read on the asynchronous read thread into the
// upload ring, decrunched or rescaled by jobs, uploaded by the device's upload step. Proven against
// the same objects stored with their pixels inline (the recording device writes uploaded bytes by
// size and checksum), and through the failures a shipped game can meet.

#include "TextureTestSupport.h"

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/AsyncIO/AsyncReadManager.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Textures/AsyncUploadManager.h"
#include "Textures/Cubemap.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace
{
std::vector<uint8_t> AsyncUploadTestBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t x = seed | 1u;
    for (uint8_t& b : bytes)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// "UploadTexture2D(id, dim, data[size:sum], w, h, format, mips, flags, usage, cs)" without its id.
std::string AsyncUploadCallWithoutID(const std::string& call)
{
    const size_t open = call.find('(');
    const size_t comma = call.find(", ", open);
    return call.substr(0, open + 1) + call.substr(comma + 2);
}

// The same without the upload flags (an inline crunched upload drops "keep the pointer").
std::string AsyncUploadCallWithoutIDAndFlags(const std::string& call)
{
    std::string text = AsyncUploadCallWithoutID(call);
    size_t at = 0;
    for (int i = 0; i < 6; ++i)
        at = text.find(", ", at) + 2;
    const size_t end = text.find(", ", at);
    return text.substr(0, at) + text.substr(end + 2);
}

class AsyncUpload : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        CreateAsyncReadManager();
        ConnectAsyncUploadManager();
        SetAsyncUploadQualityFunction(&AsyncUpload::Quality);
        s_TimeSlice = 2;
        s_BufferSize = 4;
        char pattern[] = "/tmp/qorva_async_upload_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            DestroySingleObject(texture);
        SetAsyncUploadQualityFunction(nullptr);
        DisconnectAsyncUploadManager();
        DestroyAsyncReadManager();
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
        TextureDeviceTest::TearDown();
    }

    static void Quality(int& timeSlice, int& bufferSize)
    {
        timeSlice = s_TimeSlice;
        bufferSize = s_BufferSize;
    }

    // Writes bytes into a resource file of the test folder (after `leading` filler bytes).
    std::string WriteResource(const char* name, const std::vector<uint8_t>& bytes, size_t leading)
    {
        const std::string path = m_Folder + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::vector<char> filler(leading, 0x33);
        out.write(filler.data(), static_cast<std::streamsize>(filler.size()));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Reads a stored texture as the loader does: the object's bytes, then the loading thread's awake.
    Texture2D* Load(StoredTexture2D& stored)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writerProvider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
        stored.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
        Texture2D* texture = NewObject<Texture2D>();
        m_Textures.push_back(texture);
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        texture->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
        std::thread loading([texture] { texture->AwakeFromLoadThreaded(); });
        loading.join();
        return texture;
    }

    // One frame's upload step of the player.
    void FrameStep() { ProcessAsyncTextureUploads(); }

    static int s_TimeSlice;
    static int s_BufferSize;
    std::string m_Folder;
    std::vector<Texture2D*> m_Textures;
};
int AsyncUpload::s_TimeSlice = 2;
int AsyncUpload::s_BufferSize = 4;

struct AsyncStreamCase
{
    const char* name;
    int width, height;
    TextureFormat format;
    bool mips;
    int npotSupport;    // the device's non-power-of-two level
    bool withWorkers;   // a job queue with workers runs the scale or decrunch job
    const char* crunchFile;  // a crunched texture's data
};

TEST_F(AsyncUpload, StreamedTexturesUploadTheSamePixelsAsInlineOnes)
{
    const AsyncStreamCase cases[] = {
        {"rgba32 mips", 16, 16, kTexFormatRGBA32, true, 2, false, nullptr},
        {"rgb24 npot", 12, 10, kTexFormatRGB24, false, 2, false, nullptr},
        {"alpha8 rescaled without npot", 100, 60, kTexFormatAlpha8, false, 0, true, nullptr},
        {"dxt1 unaligned", 30, 30, kTexFormatDXT1, true, 2, false, nullptr},
        {"crunched dxt1", 64, 64, kTexFormatDXT1Crunched, true, 2, true, "grad64_dxt1.crn"},
    };
    for (const AsyncStreamCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCapabilities().npotTextureSupport = c.npotSupport;
        if (c.withWorkers)
            CreateJobSystem("AsyncUploadTestJobs", "AsyncUploadTestWorker", 2);
        StoredTexture2D stored;
        stored.width = c.width;
        stored.height = c.height;
        stored.format = c.format;
        stored.mipCount = c.mips ? CalculateMipMapCount3D(c.width, c.height, 1) : 1;
        stored.settings.m_FilterMode = 1;
        std::vector<uint8_t> pixels;
        if (c.crunchFile != nullptr)
            pixels = ReadTestFile(TextureTestData(std::string("Crunch/") + c.crunchFile));
        else
            pixels = AsyncUploadTestBytes(CalculateImageMipMapSize(c.width, c.height, c.format, stored.mipCount), 77u + c.width);
        ASSERT_FALSE(pixels.empty());
        stored.imageSize = static_cast<int32_t>(pixels.size());

        stored.inlineBytes = pixels;
        device.ClearCalls();
        Texture2D* inlineTexture = Load(stored);
        inlineTexture->AwakeFromLoad(kDefaultAwakeFromLoad);
        const std::vector<std::string> inlineUploads = Uploads();
        ASSERT_FALSE(inlineUploads.empty());

        stored.inlineBytes.clear();
        stored.stream.offset = 40;
        stored.stream.size = static_cast<uint32_t>(pixels.size());
        stored.stream.path = WriteResource("textures.resS", pixels, 40).c_str();
        device.ClearCalls();
        Texture2D* streamed = Load(stored);
        const AsyncFence fence = streamed->GetAsyncFence();
        ASSERT_NE(nullptr, fence.instruction);
        EXPECT_FALSE(AsyncUploadManager::IsFenceDone(fence));
        EXPECT_TRUE(streamed->GetIsUploaded());
        streamed->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(AsyncUploadManager::IsFenceDone(fence));
        const std::vector<std::string> streamedUploads = Uploads();
        ASSERT_EQ(inlineUploads.size(), streamedUploads.size());
        for (size_t i = 0; i < inlineUploads.size(); ++i)
        {
            if (c.crunchFile != nullptr)
            {
                EXPECT_EQ(AsyncUploadCallWithoutIDAndFlags(inlineUploads[i]), AsyncUploadCallWithoutIDAndFlags(streamedUploads[i]));
            }
            else
            {
                EXPECT_EQ(AsyncUploadCallWithoutID(inlineUploads[i]), AsyncUploadCallWithoutID(streamedUploads[i]));
            }
        }
        EXPECT_EQ(inlineTexture->GetGPUWidth(), streamed->GetGPUWidth());
        EXPECT_EQ(inlineTexture->IsUnscaledTextureUploaded(), streamed->IsUnscaledTextureUploaded());
        // The streamed pixels were never in memory: the block is gone, the texture is in the id map.
        EXPECT_EQ(nullptr, streamed->GetSharedData());
        EXPECT_EQ(streamed, Texture::FindTextureByID(streamed->GetTextureID()));
        ASSERT_EQ(1u, device.CallsOf(kGfxOp_SetTextureName).size());
        EXPECT_NE(std::string::npos, device.CallsOf(kGfxOp_SetTextureName)[0].find("Streamed"));
        EXPECT_EQ(0u, LogCount("failed"));
        if (c.withWorkers)
            DestroyJobSystem();
    }
}

// A frame step with a time slice of 0 uploads nothing, even once the bytes are read; the
// texture's own wait still finishes it.
TEST_F(AsyncUpload, ATimeSliceOfZeroLeavesTheUploadToTheTexturesOwnWait)
{
    StoredTexture2D stored;
    stored.width = stored.height = 8;
    stored.format = kTexFormatRGBA32;
    const std::vector<uint8_t> pixels = AsyncUploadTestBytes(8 * 8 * 4, 5);
    stored.imageSize = static_cast<int32_t>(pixels.size());
    stored.stream.size = static_cast<uint32_t>(pixels.size());
    stored.stream.path = WriteResource("zero.resS", pixels, 0).c_str();
    s_TimeSlice = 0;
    device.ClearCalls();
    Texture2D* texture = Load(stored);
    const AsyncFence fence = texture->GetAsyncFence();
    for (int frame = 0; frame < 4; ++frame)
    {
        FrameStep();
        GetAsyncUploadManager().WaitForCurrentRead();
    }
    EXPECT_TRUE(Uploads().empty());
    EXPECT_FALSE(AsyncUploadManager::IsFenceDone(fence));
    EXPECT_EQ(1, GetAsyncUploadManager().GetIssuedCount());
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(AsyncUploadManager::IsFenceDone(fence));
    ASSERT_EQ(1u, Uploads().size());
    EXPECT_NE(std::string::npos, Uploads()[0].find("[256:")) << Uploads()[0];
    // With everything done the next step frees the ring.
    FrameStep();
    EXPECT_FALSE(GetAsyncUploadManager().HasRingBuffer());
}

// Failed reads mixed between good ones: each failure prints its line and leaves its texture
// without device data, its fence done; the good ones upload, and the ring is released in order.
TEST_F(AsyncUpload, FailedReadsTravelInOrderAndLeaveTheirTexturesEmpty)
{
    struct Failure
    {
        const char* what;
        const char* file;       // null: the good file
        uint32_t sizeOffset;    // added to the stored size (a record that does not match the data)
        uint32_t offset;
        const char* expect;     // a text of the console output (null: the texture loads)
    };
    const std::vector<uint8_t> pixels = AsyncUploadTestBytes(16 * 16 * 4, 9);
    const std::string good = WriteResource("good.resS", pixels, 0);
    const std::string shortFile = WriteResource("short.resS", std::vector<uint8_t>(pixels.begin(), pixels.begin() + 100), 0);
    const Failure queue[] = {
        {"good 1", nullptr, 0, 0, nullptr},
        {"missing file", "nowhere.resS", 0, 0, "/nowhere.resS\n"},
        {"good 2", nullptr, 0, 0, nullptr},
        {"short read", "short.resS", 0, 0, "/short.resS\n"},
        {"offset past the end", nullptr, 0, 2000, "/good.resS\n"},
        {"size mismatch", nullptr, 4, 0, "the resource file holds 1028 bytes for it, but its data needs 1024"},
        {"good 3", nullptr, 0, 0, nullptr},
    };
    std::vector<Texture2D*> textures;
    for (const Failure& f : queue)
    {
        StoredTexture2D stored;
        stored.name = f.what;
        stored.width = stored.height = 16;
        stored.format = kTexFormatRGBA32;
        stored.imageSize = static_cast<int32_t>(pixels.size());
        stored.stream.offset = f.offset;
        stored.stream.size = static_cast<uint32_t>(pixels.size()) + f.sizeOffset;
        stored.stream.path = f.file == nullptr ? good.c_str() : (m_Folder + "/" + f.file).c_str();
        textures.push_back(Load(stored));
    }
    device.ClearCalls();
    testing::internal::CaptureStdout();
    for (Texture2D* texture : textures)
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    const std::string console = testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < textures.size(); ++i)
    {
        SCOPED_TRACE(queue[i].what);
        EXPECT_TRUE(AsyncUploadManager::IsFenceDone(textures[i]->GetAsyncFence()));
        EXPECT_EQ(nullptr, textures[i]->GetSharedData());
        const std::string line = std::string("async texture load: failed to load ") + queue[i].what + " from ";
        if (queue[i].expect == nullptr)
        {
            EXPECT_EQ(std::string::npos, console.find(line)) << console;
            continue;
        }
        EXPECT_NE(std::string::npos, console.find(line)) << console;
        EXPECT_EQ(console.find(line), console.rfind(line)) << console;
        EXPECT_NE(std::string::npos, console.find(queue[i].expect)) << console;
    }
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(3u, uploads.size());
    for (const std::string& upload : uploads)
        EXPECT_EQ(AsyncUploadCallWithoutID(uploads[0]), AsyncUploadCallWithoutID(upload));
    // Only the good textures got names on the device, in queue order.
    const std::vector<std::string> names = device.CallsOf(kGfxOp_SetTextureName);
    ASSERT_EQ(3u, names.size());
    EXPECT_NE(std::string::npos, names[0].find("good 1"));
    EXPECT_NE(std::string::npos, names[2].find("good 3"));
    AsyncUploadManager& manager = GetAsyncUploadManager();
    EXPECT_EQ(manager.GetIssuedCount(), manager.GetCompletedCount());
    FrameStep();
    EXPECT_FALSE(manager.HasRingBuffer());
}

// A texture larger than the ring is held back until no read is in flight, then the ring is
// replaced by a power of two that holds it; stored sizes that do not add up queue nothing.
TEST_F(AsyncUpload, LargeTexturesGrowTheRingAndUnsoundRecordsQueueNothing)
{
    s_BufferSize = 1;
    StoredTexture2D small;
    small.width = small.height = 32;
    small.format = kTexFormatRGBA32;
    const std::vector<uint8_t> smallPixels = AsyncUploadTestBytes(32 * 32 * 4, 3);
    small.imageSize = static_cast<int32_t>(smallPixels.size());
    small.stream.size = small.imageSize;
    small.stream.path = WriteResource("small.resS", smallPixels, 0).c_str();
    StoredTexture2D large = small;
    large.width = 1024;
    large.height = 512;
    const std::vector<uint8_t> largePixels = AsyncUploadTestBytes(1024 * 512 * 4, 4);
    large.imageSize = static_cast<int32_t>(largePixels.size());
    large.stream.size = large.imageSize;
    large.stream.path = WriteResource("large.resS", largePixels, 0).c_str();

    Texture2D* first = Load(small);
    Texture2D* second = Load(large);
    FrameStep();
    AsyncUploadManager& manager = GetAsyncUploadManager();
    EXPECT_EQ(1u << 20, manager.GetRingCapacity());
    EXPECT_EQ(1, manager.GetIssuedCount());  // the large one waits
    first->AwakeFromLoad(kDefaultAwakeFromLoad);
    second->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(AsyncUploadManager::IsFenceDone(second->GetAsyncFence()));
    EXPECT_EQ(4u << 20, static_cast<uint32_t>(manager.GetLargestRingSize()));
    EXPECT_EQ(2u, Uploads().size());

    // A header whose image size is below what its mips need: one error, nothing queued, no upload.
    StoredTexture2D broken = small;
    broken.mipCount = 6;
    device.ClearCalls();
    Texture2D* texture = Load(broken);
    EXPECT_EQ(nullptr, texture->GetAsyncFence().instruction);
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(Uploads().empty());
    EXPECT_EQ(1u, LogCount("has corrupt image data"));
    EXPECT_EQ(1u, LogCount("cannot be uploaded; the texture stays empty"));
}

// The preload integration's view: a streamed texture has a fence until its upload is done; other
// objects have none.
TEST_F(AsyncUpload, TexturesGiveTheirFenceOthersAnEmptyOne)
{
    StoredTexture2D stored;
    stored.width = stored.height = 4;
    stored.format = kTexFormatRGBA32;
    const std::vector<uint8_t> pixels = AsyncUploadTestBytes(64, 1);
    stored.imageSize = 64;
    stored.stream.size = 64;
    stored.stream.path = WriteResource("fence.resS", pixels, 0).c_str();
    Texture2D* texture = Load(stored);
    const AsyncFence fence = GetTextureAsyncFence(*texture);
    EXPECT_EQ(texture->GetAsyncFence().instruction, fence.instruction);
    EXPECT_FALSE(AsyncUploadManager::IsFenceDone(fence));
    Texture2D* inlineTexture = NewTexture(4, 4, kTexFormatRGBA32, false);
    m_Textures.push_back(inlineTexture);
    EXPECT_EQ(nullptr, GetTextureAsyncFence(*inlineTexture).instruction);
    // Frame steps finish it without the texture's own wait.
    s_TimeSlice = 33;
    for (int frame = 0; frame < 1000 && !AsyncUploadManager::IsFenceDone(fence); ++frame)
    {
        FrameStep();
        GetAsyncUploadManager().WaitForCurrentRead();
    }
    EXPECT_TRUE(AsyncUploadManager::IsFenceDone(fence));
    EXPECT_EQ(1u, Uploads().size());
}
// A readable texture gets a block of its declared size. The block must fit in what the file can
// still hold for it: the pixels in the stream, or the resource file the stored record names (cut at
// the file's end). A block that does not fit is refused before it is allocated, with the read error;
// a texture that is not readable keeps a block of sizes only, as before.
TEST_F(AsyncUpload, ADeclaredBlockLargerThanTheFileHoldsIsRefusedBeforeItIsAllocated)
{
    const int kHuge = 4096;  // 64 MB of RGBA32 declared by a file of some hundred bytes
    struct Case
    {
        const char* what;
        bool cube, readable;
        int side;
        size_t inlineBytes;
        int resourceBytes;  // written to a resource file; -1: no record
        uint32_t recordOffset;
        bool block, bytes;  // a block is kept; it has bytes
    };
    const Case cases[] = {
        {"no pixels anywhere", false, true, kHuge, 0, -1, 0, false, false},
        {"a cube map, no pixels anywhere", true, true, kHuge, 0, -1, 0, false, false},
        {"four bytes in the stream", false, true, kHuge, 4, -1, 0, false, false},
        {"a resource file of 1 KB", false, true, kHuge, 0, 1024, 0, false, false},
        {"a resource file that holds the block", false, true, 4, 0, 64, 0, true, true},
        {"a cube map whose resource file holds the block", true, true, 4, 0, 6 * 64, 0, true, true},
        {"a record past the resource file's end", false, true, 4, 0, 64, 64, false, false},
        {"the pixels in the stream", false, true, 4, 64, -1, 0, true, true},
        {"not readable: sizes only", false, false, kHuge, 0, -1, 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Log().clear();
        StoredTexture2D stored;
        stored.readable = c.readable;
        stored.width = stored.height = c.side;
        stored.format = kTexFormatRGBA32;
        stored.imageSize = c.side * c.side * 4;
        stored.imageCount = c.cube ? 6 : 1;
        stored.dimension = c.cube ? 4 : 2;
        stored.inlineBytes = AsyncUploadTestBytes(c.inlineBytes, 3);
        if (c.resourceBytes >= 0)
        {
            stored.stream.offset = c.recordOffset;
            stored.stream.size = static_cast<uint32_t>(c.resourceBytes);
            stored.stream.path =
                WriteResource("declared.resS", AsyncUploadTestBytes(static_cast<size_t>(c.resourceBytes), 5), 0).c_str();
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writerProvider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
        stored.Transfer(writer);
        if (c.cube)
        {
            int32_t noSourceTextures = 0;
            writer.Transfer(noSourceTextures, "m_SourceTextures");
        }
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

        Texture2D* texture = c.cube ? static_cast<Texture2D*>(NewObject<Cubemap>()) : NewObject<Texture2D>();
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        texture->VirtualRedirectTransfer(reader);
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
        const SharedTextureData* block = texture->GetSharedData();
        EXPECT_EQ(c.block, block != nullptr);
        EXPECT_EQ(c.block ? 0u : 1u, LogCount("has corrupt image data"));
        if (block != nullptr)
        {
            EXPECT_EQ(c.side, block->GetWidth());
            EXPECT_EQ(stored.imageSize, block->GetImageSize());
            EXPECT_EQ(stored.imageCount, block->GetImageCount());
            EXPECT_EQ(c.bytes, block->HasData());
            if (c.bytes)
            {
                EXPECT_EQ(static_cast<size_t>(stored.imageSize) * stored.imageCount + 4, block->GetDataSize());
            }
            if (c.inlineBytes > 0 && c.bytes)
            {
                EXPECT_EQ(0, std::memcmp(stored.inlineBytes.data(), block->GetData(), c.inlineBytes));
            }
        }
        DestroySingleObject(texture);
    }
}
// A readable texture whose stored sizes declare no image bytes (image size 0 or no images) gets a
// block of its slack only. Its sides must still be a texture's, and such a block uploads nothing:
// the upload's copies would be sized from its sides and filled from nothing.
TEST_F(AsyncUpload, ABlockWithoutImageBytesIsCheckedAndUploadsNothing)
{
    struct Case
    {
        const char* what;
        int width, height, imageSize, imageCount;
        bool block;
    };
    const Case cases[] = {
        {"sides beyond the largest texture", 1181640036, 1952542572, 0, 6, false},
        {"a negative side", -4, 4, 0, 1, false},
        {"a negative image count", 4, 4, 0, -1, false},
        {"image size 0, three images of 2047 x 2047", 2047, 2047, 0, 3, true},
        {"no images", 4, 4, 256, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Log().clear();
        StoredTexture2D stored;
        stored.readable = true;
        stored.width = c.width;
        stored.height = c.height;
        stored.format = kTexFormatARGBFloat;
        stored.imageSize = c.imageSize;
        stored.imageCount = c.imageCount;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writerProvider(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
        stored.Transfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
        Texture2D* texture = NewObject<Texture2D>();
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        texture->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
        EXPECT_EQ(c.block, texture->GetSharedData() != nullptr);
        EXPECT_EQ(c.block ? 0u : 1u, LogCount("has corrupt image data"));
        if (texture->GetSharedData() != nullptr)
        {
            EXPECT_EQ(16u, texture->GetSharedData()->GetDataSize());  // the slack of one float pixel
        }
        texture->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_TRUE(Uploads().empty());
        DestroySingleObject(texture);
    }
}
// Crunched bytes are a compressed stream, not blocks: a crunched texture whose sides are not whole
// blocks is not padded block by block into a copy that has no size (that wrote through a null
// block). The crunched bytes stay as read.
TEST_F(AsyncUpload, ACrunchedTextureOfPartialBlocksIsNotPaddedAsBlocks)
{
    StoredTexture2D stored;
    stored.readable = true;
    stored.width = 2;
    stored.height = 1;
    stored.format = kTexFormatDXT1Crunched;
    stored.imageSize = 32;
    stored.inlineBytes = AsyncUploadTestBytes(32, 7);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writerProvider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
    stored.Transfer(writer);
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    Texture2D* texture = NewObject<Texture2D>();
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    texture->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
    ASSERT_NE(nullptr, texture->GetSharedData());
    texture->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_NE(nullptr, texture->GetSharedData());
    EXPECT_EQ(0, std::memcmp(stored.inlineBytes.data(), texture->GetSharedData()->GetData(), 32));
    // One upload: the 2 x 1 RGBA32 copy the device can take; the crunched bytes are not padded.
    const std::vector<std::string> uploads = Uploads();
    ASSERT_EQ(1u, uploads.size());
    const std::string call = AsyncUploadCallWithoutID(uploads[0]);
    EXPECT_EQ(0u, call.find("UploadTexture2D(2, data[8:")) << call;
    EXPECT_NE(std::string::npos, call.find("], 2, 1, 4, 1, ")) << call;
    DestroySingleObject(texture);
}
}  // namespace
