/*
 * Runs the text tests and supplies the helpers they share. The environment builds a private font
 * folder, points fontconfig at it and then starts the object model with the two managers it
 * creates; teardown undoes this from the managers down to the folder. The font helpers copy files
 * into that folder and build or destroy dynamic fonts. A recording device stands in for the main
 * graphics device and mirrors uploads in memory, and a listener gathers log messages. The folder
 * path and the listener's target are file-level globals, so they hold one value at a time for the
 * whole process.
 */
#include "Foundation/Tests/TestProgramMain.h"
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "TextTestSupport.h"

#include "Foundation/Log/Log.h"
#include "Input/TimeManager.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Misc/TagManager.h"
#include "Renderers/QualitySettings.h"
#include "Renderers/Renderer.h"
#include "Rendering/Camera.h"
#include "Rendering/GUILayer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Text/FontEngine.h"
#include "Text/TextMeshGenerator.h"
#include "Text/TextRenderingModule.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
// Assigned during SetUp; CopyTestFont writes below this path, so it can only be called after that
// assignment.
std::string gFontFolder;

// Fonts come from one temporary folder of DejaVu copies that a private fontconfig configuration
// names, so no result depends on the fonts of the machine.
class TextEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qorva-text-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
        gFontFolder = m_Folder + "/fonts";
        // Both folders must exist before the copies start, because an output stream creates a file
        // but no missing directory.
        ASSERT_EQ(0, system(("mkdir -p '" + gFontFolder + "' '" + m_Folder + "/cache'").c_str()));
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSerif.ttf"})
            ASSERT_TRUE(CopyTestFont(file, file));
        // Scanned before the canonical faces: "Condensed Bold" loses its key to a later "Bold";
        // "Condensed" keeps its key against a later "Book".
        ASSERT_TRUE(CopyTestFont("DejaVuSansCondensed-Bold.ttf", "AA-CondensedBold.ttf"));
        // The AA- and AB- prefixes put these two copies ahead of the DejaVu names in alphabetical
        // order; renaming them can change which face holds a key.
        ASSERT_TRUE(CopyTestFont("DejaVuSansCondensed.ttf", "AB-Condensed.ttf"));
        std::ofstream config(m_Folder + "/fonts.conf");
        // The configuration names one font directory and includes no other configuration, which
        // keeps installed fonts out of the lookup.
        config << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>" << gFontFolder
               << "</dir>\n  <cachedir>" << m_Folder << "/cache</cachedir>\n</fontconfig>\n";
        // Closing writes the buffered text to disk before fontconfig is told where the file is.
        config.close();
        // Set before the first font lookup, since fontconfig reads this variable when it loads its
        // configuration.
        setenv("FONTCONFIG_FILE", (m_Folder + "/fonts.conf").c_str(), 1);

        // Classes are registered before the NewObject calls below, which create instances of
        // registered types.
        StartObjectModel({.classes = {RegisterMeshClasses, RegisterTinctorClasses, RegisterTextureClasses, RegisterMaterialClasses,
                                      RegisterQualitySettingsClass, RegisterInputClasses, RegisterRendererClasses, RegisterRenderingClasses},
                          .redirects = {RegisterMeshTransferRedirects}});
        PlayerSettings* settings = NewObject<PlayerSettings>();
        settings->companyName = "Qorva Tests";
        settings->productName = "Text";
        SetManagerInContext(kPlayerSettings, settings);
        TagManager* tags = NewObject<TagManager>();
        tags->ApplyStoredSortingLayers({});
        SetManagerInContext(kTagManager, tags);
    }
    void TearDown() override
    {
        for (int slot : {kPlayerSettings, kTagManager})
        {
            Object* manager = GetManagerFromContext(slot);
            // The slot is emptied before the object dies, so the context at no point holds a
            // pointer to a destroyed manager.
            SetManagerInContext(slot, nullptr);
            DestroySingleObject(manager);
        }
        // Cached generators go before the font engine, and the folder with the font files goes
        // last.
        FlushTextMeshGenerators();
        CleanupFontEngine();
        const std::string command = "rm -rf '" + m_Folder + "'";
        EXPECT_EQ(0, system(command.c_str()));
    }

private:
    std::string m_Folder;
};
}  // namespace

const std::string& TestFontFolder() { return gFontFolder; }

std::string DejaVuPath(const char* file) { return std::string(QORVA_DEJAVU_FONTS) + "/" + file; }
std::string LiberationSansPath() { return std::string(QORVA_LIBERATION_FONTS) + "/LiberationSans-Regular.ttf"; }

// A file that can't be opened gives an empty vector and no error; CopyTestFont relies on this to
// notice a missing font.
std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool CopyTestFont(const char* packageFile, const char* name)
{
    const std::vector<uint8_t> bytes = ReadWholeFile(DejaVuPath(packageFile));
    if (bytes.empty())
        return false;
    std::ofstream out(gFontFolder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream state turns a target that could not be opened into false.
    return bool(out);
}

// The initializer runs before the body, so the old main device is remembered before this one
// replaces it.
TextRecordingDevice::TextRecordingDevice() : m_PreviousMain(GetMainGfxDevice())
{
    SetMainGfxDevice(this);
    SetGfxDeviceForCurrentThread(this);
}

// Nested devices must be destroyed in reverse order of creation, because each puts back the device
// it found.
TextRecordingDevice::~TextRecordingDevice()
{
    SetGfxDeviceForCurrentThread(m_PreviousMain);
    SetMainGfxDevice(m_PreviousMain);
}

void TextRecordingDevice::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width,
                                          int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                          TextureUsageMode usage, TextureColorSpace colorSpace)
{
    RecordingGfxDevice::UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags, usage, colorSpace);
    ++m_WholeUploads;
    Image& image = m_Images[int(texture)];
    image.width = width;
    image.height = height;
    // Starts from one zero byte per texel, so a 256 x 256 texture holds 65536 zeros. They stay
    // when the data is null, too short or not Alpha8.
    image.texels.assign(size_t(width) * size_t(height), 0);
    if (data != nullptr && format == kTexFormatAlpha8 && dataSize >= width * height)
        image.texels.assign(data, data + size_t(width) * size_t(height));
}

void TextRecordingDevice::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                                 int width, int height, TextureFormat format, TextureColorSpace colorSpace)
{
    RecordingGfxDevice::UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
    // The region is recorded as requested, before the loop below drops texels that fall outside
    // the image.
    m_Regions.push_back(Region{x, y, width, height});
    Image& image = m_Images[int(texture)];
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            // The source is tightly packed by rows: in a region 4 wide, row 1 and column 2 read
            // data[6], which lands at (x + 2, y + 1).
            const int tx = x + column, ty = y + row;
            if (tx >= 0 && ty >= 0 && tx < image.width && ty < image.height)
                image.texels[size_t(ty) * size_t(image.width) + size_t(tx)] = data[size_t(row) * size_t(width) + size_t(column)];
        }
}

Font* MakeDynamicFont(const std::vector<uint8_t>& fileBytes, int fontSize, const char* family)
{
    Font* font = NewObject<Font>();
    font->Reset();
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(fontSize);
    font->SetTexture(PPtr<Texture>(texture));
    font->SetFontData(fileBytes.data(), fileBytes.size());
    font->GetFontNamesForWrite().push_back(family);
    // Runs after the size, texture, data and family are set, so that it works on a complete font.
    // The caller must destroy both objects, for which DestroyFontAndTexture exists.
    font->AwakeFromLoad(kDidLoadFromDisk);
    return font;
}

void DestroyFontAndTexture(Font* font)
{
    // The texture is looked up first because the reference to it lives in the font.
    Object* texture = font->GetTextureReference().Dereference();
    DestroySingleObject(font);
    if (texture != nullptr)
        DestroySingleObject(texture);
}

int main(int argc, char** argv)
{
    return RunTestProgram(argc, argv, {.environment = &MakeTestEnvironment<TextEnvironment>});
}

namespace
{
// The listener is a plain function with no context argument, so this pointer tells it where to
// store messages; null drops them.
std::vector<std::string>* gCaptured = nullptr;
void CaptureLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gCaptured != nullptr)
        gCaptured->push_back(message.c_str());
}
}  // namespace

// Only one capture may be alive at a time: a second would take over the target, and its destructor
// would end listening for both.
LogCapture::LogCapture()
{
    gCaptured = &m_Messages;
    SetLogMessageListener(CaptureLog);
}

LogCapture::~LogCapture()
{
    SetLogMessageListener(nullptr);
    gCaptured = nullptr;
}

// Counts messages that contain the text, not occurrences, so a message holding it twice adds one.
int LogCapture::Count(const std::string& text) const
{
    int n = 0;
    for (const std::string& m : m_Messages)
        n += m.find(text) != std::string::npos ? 1 : 0;
    return n;
}
