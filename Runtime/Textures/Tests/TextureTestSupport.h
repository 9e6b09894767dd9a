#pragma once
// Shared pieces of the texture tests: a recording device installed as the thread's, main and real
// device (with real texture ids, real block releases and a read-back that writes a known pattern),
// capability records set per test and restored, log capture, and Texture2D's stored form written
// field by field.

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Tests/RecordingGfxDevice.h"
#include "Objects/BaseClasses/Object.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

class TextureTestDevice : public RecordingGfxDevice
{
public:
    TextureID CreateTextureID() override
    {
        RecordingGfxDevice::CreateTextureID();
        static TextureID next = 100;  // unique across tests, as the id map is process-wide
        return ++next;
    }
    // Writes pixel (x, y) of the read rectangle as R = x, G = y, B = 7, A = 255 (a read-back of the
    // active target in its own coordinates).
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        RecordingGfxDevice::ReadbackImage(image, left, bottom, width, height, destX, destY);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t* pixel = image.GetRowPtr(destY + y) + (destX + x) * GetBytesFromTextureFormat(image.GetFormat());
                const uint8_t rgba[4] = {uint8_t(left + x), uint8_t(bottom + y), 7, 255};
                if (image.GetFormat() == kTexFormatARGB32)
                {
                    pixel[0] = rgba[3];
                    pixel[1] = rgba[0];
                    pixel[2] = rgba[1];
                    pixel[3] = rgba[2];
                }
                else
                    for (int c = 0; c < GetBytesFromTextureFormat(image.GetFormat()) && c < 4; ++c)
                        pixel[c] = rgba[c];
            }
        return true;
    }
    // The tile size a sparse texture gets (the base device's is 1x1).
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                          TextureColorSpace colorSpace) override
    {
        RecordingGfxDevice::CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
        return SparseTextureInfo{sparseTileSize, sparseTileSize};
    }
    void SetRendererForTest(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    int32_t sparseTileSize = 1;
};

// The log lines the texture fixtures capture, from the sink installed once. Log sinks run on
// whichever thread logs (the read thread of asynchronous uploads too), so the captured lines are
// appended and counted under a lock.
class TextureTestLog
{
protected:
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Log sinks run on whichever thread logs (the read thread of asynchronous uploads too), so the
    // captured lines are appended and counted under a lock.
    static std::mutex& LogLock()
    {
        static std::mutex lock;
        return lock;
    }
    static size_t LogCount(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(LogLock());
        size_t count = 0;
        for (const std::string& line : Log())
            if (line.find(text) != std::string::npos)
                ++count;
        return count;
    }
    static bool Capture(LogType, const char* format, va_list args)
    {
        char buffer[8192];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(LogLock());
        Log().push_back(buffer);
        return true;
    }
    // Installs the sink (once) and empties the lines.
    static void StartLogCapture()
    {
        static bool installed = false;
        if (!installed)
            AddLogSink(&TextureTestLog::Capture);
        installed = true;
        Log().clear();
    }
};

// Installs the device for the test's duration and restores the capabilities afterwards.
class TextureDeviceTest : public ::testing::Test, protected TextureTestLog
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCapabilities();
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        caps.npotTextureSupport = 2;
        caps.maxTextureSize = 16384;
        caps.compressedTexturesNeedPOT = false;
        caps.hasDXTSupport = true;
        SetMainGfxDevice(&device);
        SetRealGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        Texture::SetMasterTextureLimit(0, false);
        ClearLogStringOnce();
        StartLogCapture();
    }
    void TearDown() override
    {
        Texture::SetMasterTextureLimit(0, false);
        SetGfxDeviceForCurrentThread(nullptr);
        SetRealGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        GetGraphicsCapabilities() = m_SavedCaps;
    }

    // A texture made from code as scripts make it.
    Texture2D* NewTexture(int width, int height, TextureFormat format, bool mipmaps)
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->Reset();
        texture->SetName("Test");
        EXPECT_TRUE(texture->InitTexture(width, height, format, mipmaps ? Texture2D::kMipmapMask : 0, 1, -1, 0));
        return texture;
    }

    std::vector<std::string> Uploads() const { return device.CallsOf(kGfxOp_UploadTexture2D); }


    TextureTestDevice device;
    GraphicsCapabilities m_SavedCaps;
};

inline ColorRGBA32 ToBytes(const ColorRGBAf& color)
{
    ColorRGBA32 bytes;
    bytes.FromColorRGBAf(color);
    return bytes;
}
inline int ToBytesR(const ColorRGBAf& color)
{
    return ToBytes(color).r;
}

inline std::vector<uint8_t> ReadTestFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline std::string TextureTestData(const std::string& name)
{
    return std::string(QORVA_SOURCE_DIR) + "/Runtime/Textures/Tests/Data/" + name;
}

// Texture2D's stored form, written field by field so that any header, inline bytes and stream
// record can be stored, as a game's files hold them. Version 2 stores the mip count; version 1
// stores a mip flag, "m_MipMap", in its place.
struct StoredTexture2D
{
    DECLARE_SERIALIZE(Texture2D)
    int version = 2;
    QorvaStr name = "Streamed";
    int32_t width = 0, height = 0, imageSize = 0, format = 0, mipCount = 1;
    bool mipMap = false;  // version 1
    bool readable = false, readAllowed = true;
    int32_t imageCount = 1, dimension = 2;
    TextureSettings settings;
    int32_t usage = 0, colorSpace = 1;
    std::vector<uint8_t> inlineBytes;
    StreamingInfo stream;
};

template<class TransferFunction>
void StoredTexture2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(width, "m_Width");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(imageSize, "m_CompleteImageSize");
    transfer.Transfer(format, "m_TextureFormat");
    if (version == 1)
        transfer.Transfer(mipMap, "m_MipMap");
    else
        transfer.Transfer(mipCount, "m_MipCount");
    transfer.Transfer(readable, "m_IsReadable");
    transfer.Transfer(readAllowed, "m_ReadAllowed");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount");
    transfer.Transfer(dimension, "m_TextureDimension");
    transfer.Transfer(settings, "m_TextureSettings");
    transfer.Transfer(usage, "m_LightmapFormat");
    transfer.Transfer(colorSpace, "m_ColorSpace");
    unsigned count = static_cast<unsigned>(inlineBytes.size());
    transfer.TransferTypeless(&count, "image data");
    transfer.TransferTypelessData(count, inlineBytes.data());
    transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", stream, nullptr, 0);
}
