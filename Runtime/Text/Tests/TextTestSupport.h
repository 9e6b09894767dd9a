#pragma once
// Support for the text tests: the folder of test fonts that fontconfig is pointed at, a device that
// keeps the texture regions uploaded to it, and small helpers.

#include "RecordingGfxDevice.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Text/Font.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The folder named by the fontconfig configuration of the tests (copies of DejaVu fonts).
const std::string& TestFontFolder();
// Copies a file of the DejaVu package into the test folder under a name; true on success.
bool CopyTestFont(const char* packageFile, const char* name);
std::vector<uint8_t> ReadWholeFile(const std::string& path);
std::string LiberationSansPath();
std::string DejaVuPath(const char* file);

// Keeps the Alpha8 texels that reach each texture through region uploads.
class TextRecordingDevice : public RecordingGfxDevice
{
public:
    TextRecordingDevice();
    ~TextRecordingDevice() override;
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
                         TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                int height, TextureFormat format, TextureColorSpace colorSpace) override;

    struct Image
    {
        int width = 0, height = 0;
        std::vector<uint8_t> texels;
    };
    std::map<int, Image> m_Images;  // by texture id
    struct Region
    {
        int x, y, width, height;
    };
    std::vector<Region> m_Regions;
    int m_WholeUploads = 0;  // UploadTexture2D calls

private:
    GfxDevice* m_PreviousMain;
};

// A dynamic font over the bytes of a font file (whose family it names), with its own Alpha8 texture.
Font* MakeDynamicFont(const std::vector<uint8_t>& fileBytes, int fontSize, const char* family);
// Destroys the font and the texture it owns.
void DestroyFontAndTexture(Font* font);

// Collects the log's messages while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& Messages() const { return m_Messages; }
    int Count(const std::string& text) const;

private:
    std::vector<std::string> m_Messages;
};
