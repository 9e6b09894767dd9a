#pragma once
// PNG and JPEG files held in memory, decoded into texture pixels (bottom row first) and encoded
// from images, over libpng and libjpeg-turbo. Bytes that are no image give an 8x8 question mark.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "GfxDevice/Formats/Image.h"

#include <cstddef>
#include <cstdint>

class Texture2D;

enum LoadImageCompression
{
    kLoadImageUncompressed = 0,
    kLoadImageDXTCompress = 1,
    kLoadImageDXTCompressDithered = 2
};

// A decoder of one encoded image: Open reads the header (width and height), Decode writes the rows.
class ImageDecoder
{
public:
    typedef size_t (*ReadFunction)(void* user, uint8_t* buffer, size_t count);

    ImageDecoder() = default;
    virtual ~ImageDecoder() {}
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    bool Open(void* user, ReadFunction read);
    virtual bool ReadHeader() = 0;
    virtual void Decode(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format) = 0;

    bool HasFailed() const { return m_Failed; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    size_t Read(uint8_t* buffer, size_t count) { return m_Read ? m_Read(m_User, buffer, count) : 0; }

    // The memory source the load path reads from.
    struct MemorySource
    {
        const uint8_t* data;
        size_t remaining;
    };
    static size_t ReadMemory(void* user, uint8_t* buffer, size_t count);

protected:
    bool m_Failed = false;
    int m_Width = 0;
    int m_Height = 0;
    void* m_User = nullptr;
    ReadFunction m_Read = nullptr;
};

class PNGDecoder : public ImageDecoder
{
public:
    ~PNGDecoder() override;
    bool ReadHeader() override;
    void Decode(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format) override;
    bool m_StrictCRC = false;

private:
    void Fail();
    void* m_Png = nullptr;   // png_structp
    void* m_Info = nullptr;  // png_infop
    uint8_t** m_Rows = nullptr;
};

class JPEGDecoder : public ImageDecoder
{
public:
    ~JPEGDecoder() override;
    bool ReadHeader() override;
    void Decode(uint8_t* pixels, int rowBytes, bool flip, TextureFormat format) override;

    struct State;

private:
    void Fail();
    State* m_State = nullptr;
};

// The sink of the encoders: appends to a byte array.
typedef void (*ImageWriteFunction)(void* user, const uint8_t* bytes, size_t count);
void AppendToByteArray(void* user, const uint8_t* bytes, size_t count);

bool EncodePNGRows(const uint8_t* pixels, int width, int height, int rowBytes, TextureFormat format,
                   ImageWriteFunction sink, void* user);
bool EncodeJPEGRows(const uint8_t* pixels, int width, int height, int rowBytes, int quality, ImageWriteFunction sink,
                    void* user);
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& output);
bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& output, int quality);
bool WriteImageToPNGFile(const ImageReference& image, const char* path);

// Decodes into the texture's CPU image without uploading; true also when the question mark was used.
bool DecodeMemoryImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t size, int compression,
                                  bool markNonReadable);
// Decodes and uploads.
bool LoadMemoryImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t size, int compression,
                                bool markNonReadable);
// A new texture (no instance id yet) decoded from the bytes; null when the decode fails.
Texture2D* CreateTextureFromMemoryImage(const uint8_t* bytes, size_t size, bool markNonReadable);
// Gives a texture made by CreateTextureFromMemoryImage its instance id, uploads and awakes it; main
// thread only (the id map and uploads belong to it).
void IntegrateTextureFromMemoryImage(Texture2D& texture);
// For a download finished on any thread: decodes the bytes at once on the calling thread
// (CreateTextureFromMemoryImage) and schedules the integration as one main-thread job into the
// group, which the player loop or a main-thread wait for the group runs. The texture is null and the
// group left empty when the bytes do not decode.
void ScheduleTextureFromMemoryImage(JobFence& group, const uint8_t* bytes, size_t size, bool markNonReadable, Texture2D*& texture);

// The 8x8 RGB24 question mark shown for bytes that are no image (192 bytes, bottom row first).
const uint8_t* GetQuestionMarkPicture();
