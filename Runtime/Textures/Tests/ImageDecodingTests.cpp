// PNG and JPEG loading and encoding against real tools' output: stb_image's pixels for PNG, libpng
// with gamma correction for gAMA files, djpeg's pixels for JPEG, pngcheck for the encoder's files.

#include "Foundation/Jobs/JobFence.h"
#include "Textures/ImageDecoding.h"
#include "TextureTestSupport.h"

#include <png.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <thread>
#include <unistd.h>

namespace
{
// Each test creates its own textures and destroys them itself with DestroySingleObject; the
// fixture keeps no list of them. Expected pixels come from independent decoders or files, so a
// test compares two implementations instead of repeating the loader's own arithmetic.
class ImageDecoding : public TextureDeviceTest
{
protected:
    // The load is expected to answer true even for bytes that are no image, because the loader
    // then stores the question mark picture. Callers therefore have to look at size, format or log
    // to learn what happened. The check is an EXPECT because gtest's ASSERT macros can't be used
    // in a function that returns a value. The caller owns the texture.
    Texture2D* Load(const std::vector<uint8_t>& bytes, int compression = kLoadImageUncompressed)
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->Reset();
        EXPECT_TRUE(LoadMemoryImageIntoTexture(*texture, bytes.data(), bytes.size(), compression, false));
        return texture;
    }

    // The texture's pixel at (x, y) counted from the top-left of the picture, as RGBA.
    static void TopDownRGBA(const Texture2D& texture, int x, int y, uint8_t out[4])
    {
        const SharedTextureData& data = *texture.GetSharedData();
        // Rows are stored bottom first, so the picture's row 0 is the last stored row: with a
        // height of 11, y = 0 reads row 10 and y = 10 reads row 0.
        const int row = data.GetHeight() - 1 - y;
        const int bytes = GetBytesFromTextureFormat(data.GetFormat());
        const uint8_t* pixel = data.GetData() + (static_cast<size_t>(row) * data.GetWidth() + x) * bytes;
        // ARGB32 keeps alpha in byte 0 and the colours in bytes 1 to 3, so the bytes are rotated
        // to match the RGBA order of the reference decoders.
        if (data.GetFormat() == kTexFormatARGB32)
        {
            out[0] = pixel[1];
            out[1] = pixel[2];
            out[2] = pixel[3];
            out[3] = pixel[0];
        }
        else
        {
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            // A three-byte texel has no alpha. It counts as opaque, which is also what stb_image
            // fills in when asked for four channels.
            out[3] = bytes == 4 ? pixel[3] : 255;
        }
    }

    void ExpectQuestionMark(const Texture2D& texture)
    {
        // The size and format are asserted before the comparison, since it reads 8 * 8 * 3 = 192
        // bytes. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(8, texture.GetDataWidth());
        ASSERT_EQ(8, texture.GetDataHeight());
        ASSERT_EQ(kTexFormatRGB24, texture.GetTextureFormat());
        EXPECT_EQ(0, std::memcmp(texture.GetSharedData()->GetData(), GetQuestionMarkPicture(), 192));
    }
};

// stb_image's top-down RGBA pixels of a file.
std::vector<uint8_t> DecodeWithStb(const std::vector<uint8_t>& bytes, int& width, int& height)
{
    int channels = 0;
    // The final 4 asks for RGBA output whatever the file holds; `channels` merely receives the
    // file's own count.
    uint8_t* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    std::vector<uint8_t> result;
    if (pixels)
        result.assign(pixels, pixels + size_t(width) * height * 4);
    // A failed decode returns null, which leaves the result empty as the sign of failure. Freeing
    // null does nothing, so both paths can share this call.
    stbi_image_free(pixels);
    return result;
}

TEST_F(ImageDecoding, PNGFilesDecodeToStbImagesPixelsBottomRowFirst)
{
    for (const char* name : {"rgba8.png", "rgb8.png", "rgba16.png", "palette_trns.png", "grey1.png", "grey2.png",
                             "grey4.png", "grey_alpha.png", "adam7.png"})
    {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadTestFile(TextureTestData(std::string("Images/") + name));
        ASSERT_FALSE(bytes.empty());
        int width = 0, height = 0;
        const std::vector<uint8_t> expected = DecodeWithStb(bytes, width, height);
        ASSERT_FALSE(expected.empty());
        Texture2D* texture = Load(bytes);
        // All nine files must arrive as ARGB32, whatever their own channel count, palette or bit
        // depth. TopDownRGBA then undoes the byte order for the comparison.
        ASSERT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
        ASSERT_EQ(width, texture->GetDataWidth());
        ASSERT_EQ(height, texture->GetDataHeight());
        // Mismatches are counted and checked once per file, so a broken decoder gives one failure
        // with a number instead of one for each pixel.
        int mismatches = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint8_t got[4];
                TopDownRGBA(*texture, x, y, got);
                mismatches += std::memcmp(got, &expected[(size_t(y) * width + x) * 4], 4) != 0;
            }
        EXPECT_EQ(0, mismatches);
        // This count holds for each file only because the recorded calls are cleared at the end of
        // every round; otherwise the second file would already see two uploads.
        EXPECT_EQ(1u, Uploads().size());
        device.ClearCalls();
        DestroySingleObject(texture);
    }
}

TEST_F(ImageDecoding, InterlacedPNGEqualsItsTwin)
{
    Texture2D* interlaced = Load(ReadTestFile(TextureTestData("Images/adam7.png")));
    Texture2D* plain = Load(ReadTestFile(TextureTestData("Images/noninterlaced_twin.png")));
    // The picture is 17 x 11 with four bytes a texel, 748 bytes, and the stored data is four bytes
    // longer. The comparison below stops at 748 and so covers the pixels alone.
    ASSERT_EQ(17 * 11 * 4 + 4u, interlaced->GetSharedData()->GetDataSize());
    EXPECT_EQ(0, std::memcmp(interlaced->GetSharedData()->GetData(), plain->GetSharedData()->GetData(), 17 * 11 * 4));
    DestroySingleObject(interlaced);
    DestroySingleObject(plain);
}

// libpng run with gamma correction from the file's gamma to a screen gamma of 2.0.
std::vector<uint8_t> DecodeWithLibpngGamma(const std::string& path, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> result;
    FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a fatal error by jumping back here with a non-zero value. The block is then
    // skipped and control reaches the cleanup below, so the read structs and the file are released
    // on both paths.
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_read_info(png, info);
        double gamma = 0;
        // The file must carry a gAMA chunk. Without one `gamma` stays 0 and the test fails here,
        // as there would be nothing to correct from.
        EXPECT_TRUE(png_get_gAMA(png, info, &gamma));
        // The screen gamma comes first and the file's gamma second; swapping them would apply the
        // inverse correction.
        png_set_gamma(png, 2.0, gamma);
        // For RGB rows this appends an opaque alpha byte, giving the four bytes per pixel that the
        // buffer size and the row offsets below count on.
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        // Must follow the transformations and precede the first row: it makes libpng apply the
        // gamma and filler settings to the row layout.
        png_read_update_info(png, info);
        width = int(png_get_image_width(png, info));
        height = int(png_get_image_height(png, info));
        result.resize(size_t(width) * height * 4);
        // One read per row, top row first, is enough for a file that isn't interlaced; an
        // interlaced one would need several passes over the rows.
        for (int y = 0; y < height; ++y)
            png_read_row(png, &result[size_t(y) * width * 4], nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}

TEST_F(ImageDecoding, GammaFilesMatchLibpngsGammaCorrection)
{
    const std::string path = TextureTestData("Images/gamma.png");
    int width = 0, height = 0;
    const std::vector<uint8_t> expected = DecodeWithLibpngGamma(path, width, height);
    // 8 x 4 pixels of four bytes, 128 in all. A decode that stopped before its buffer was sized
    // fails here, before `expected` is indexed.
    ASSERT_EQ(size_t(8 * 4 * 4), expected.size());
    Texture2D* texture = Load(ReadTestFile(path));
    int mismatches = 0, changed = 0;
    int stbWidth = 0, stbHeight = 0;
    // stb_image ignores the gAMA chunk, so its pixels serve as the uncorrected picture. Without
    // this second reference, a gamma that happened to change nothing would pass unnoticed.
    const std::vector<uint8_t> raw = DecodeWithStb(ReadTestFile(path), stbWidth, stbHeight);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t got[4];
            TopDownRGBA(*texture, x, y, got);
            mismatches += std::memcmp(got, &expected[(size_t(y) * width + x) * 4], 4) != 0;
            // Only the three colour bytes are compared, because gamma correction leaves alpha
            // alone.
            changed += std::memcmp(got, &raw[(size_t(y) * width + x) * 4], 3) != 0;
        }
    EXPECT_EQ(0, mismatches);
    EXPECT_GT(changed, 0);  // the correction did something
    DestroySingleObject(texture);
}

// The P6 pixels of a djpeg output, top row first.
std::vector<uint8_t> ReadPPM(const std::string& path, int& width, int& height)
{
    const std::vector<uint8_t> file = ReadTestFile(path);
    int maxValue = 0, consumed = 0;
    // `%n` stores how many characters were read but doesn't add to the return value, so a complete
    // header gives 3. Anything else returns an empty vector, which the caller's size check
    // catches.
    if (std::sscanf(reinterpret_cast<const char*>(file.data()), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3)
        return {};
    // Exactly one whitespace byte separates the maximum value from the pixels, hence the + 1.
    // Skipping more whitespace would be wrong, since a first pixel byte can have the value of a
    // space or newline.
    return std::vector<uint8_t>(file.begin() + consumed + 1, file.end());
}

TEST_F(ImageDecoding, JPEGFilesEqualDjpegByteForByte)
{
    for (const char* name : {"baseline", "progressive", "arithmetic"})
    {
        SCOPED_TRACE(name);
        int width = 0, height = 0;
        const std::vector<uint8_t> expected = ReadPPM(TextureTestData(std::string("Images/") + name + ".ppm"), width, height);
        // 45 x 30 pixels of three bytes, 4050 in all.
        ASSERT_EQ(size_t(45 * 30 * 3), expected.size());
        Texture2D* texture = Load(ReadTestFile(TextureTestData(std::string("Images/") + name + ".jpg")));
        ASSERT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
        ASSERT_EQ(45, texture->GetDataWidth());
        ASSERT_EQ(30, texture->GetDataHeight());
        // The rows are compared as tightly packed: 45 * 3 = 135 bytes each, with no padding up to
        // a multiple of four.
        const uint8_t* pixels = texture->GetSharedData()->GetData();
        for (int y = 0; y < height; ++y)  // the file's top row is the texture's last row
            EXPECT_EQ(0, std::memcmp(pixels + size_t(height - 1 - y) * width * 3, &expected[size_t(y) * width * 3], width * 3))
                << "row " << y;
        DestroySingleObject(texture);
    }
}

TEST_F(ImageDecoding, TruncatedJPEGDecodesAtTheHeadersSize)
{
    Texture2D* texture = Load(ReadTestFile(TextureTestData("Images/truncated.jpg")));
    EXPECT_EQ(45, texture->GetDataWidth());
    EXPECT_EQ(30, texture->GetDataHeight());
    EXPECT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
    // Missing scan data isn't treated as a failed load. The size and format come from the intact
    // header, and no question mark message shows that the placeholder wasn't used.
    EXPECT_EQ(0u, LogCount("question mark"));
    DestroySingleObject(texture);
}

// The JPEG's bytes with the width and height of its frame header replaced.
std::vector<uint8_t> WithDeclaredJPEGSize(std::vector<uint8_t> bytes, int width, int height)
{
    // The search starts behind the two-byte start marker. The bound keeps bytes[i + 8], the last
    // byte written, inside the vector. Markers C0 to C2 are the baseline, extended and progressive
    // frame headers.
    for (size_t i = 2; i + 9 <= bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xC0 && bytes[i + 1] <= 0xC2)
        {
            // Behind the marker come two length bytes and one precision byte, then the height and
            // the width, both high byte first. A width of 16385 is 0x4001 and is written as 40 01.
            // The vector was passed by value, so the caller's file stays as it was and can be
            // patched again.
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
            return bytes;
        }
    ADD_FAILURE() << "no frame header";
    return bytes;
}

// A truncated JPEG loads at whatever size its header declares, within the texture's limits: the
// largest side, and (compressing) the 32-bit sizes of the temporary RGBA32 image.
TEST_F(ImageDecoding, DeclaredSizesOfTruncatedJPEGsWithinAndBeyondTheLimits)
{
    const std::vector<uint8_t> truncated = ReadTestFile(TextureTestData("Images/truncated.jpg"));
    struct Case
    {
        int width, height, compression;
        bool loads;
        TextureFormat format;
    };
    // The format is what the texture ends up with. Refused sizes expect RGB24 even where
    // compression was asked for, because that is the question mark's format. The compressed case
    // expects DXT5 although a JPEG has no alpha. 16385 is one more than the largest side.
    const Case cases[] = {
        {1024, 1024, kLoadImageDXTCompressDithered, true, kTexFormatDXT5},
        {2000, 3, kLoadImageUncompressed, true, kTexFormatRGB24},
        {16385, 30, kLoadImageUncompressed, false, kTexFormatRGB24},
        {30, 16385, kLoadImageDXTCompressDithered, false, kTexFormatRGB24},
        {16384, 8192, kLoadImageDXTCompressDithered, false, kTexFormatRGB24},  // RGBA32 bytes reach 2^31
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " compression " << c.compression);
        // LogCount looks at the whole log, so it is emptied for each case; the expected count of
        // one would otherwise grow with every refused size.
        Log().clear();
        Texture2D* texture = Load(WithDeclaredJPEGSize(truncated, c.width, c.height), c.compression);
        EXPECT_EQ(c.format, texture->GetTextureFormat());
        if (c.loads)
        {
            EXPECT_EQ(c.width, texture->GetDataWidth());
            EXPECT_EQ(c.height, texture->GetDataHeight());
            EXPECT_EQ(0u, LogCount("question mark"));
        }
        else
        {
            EXPECT_EQ(8, texture->GetDataWidth());
            EXPECT_EQ(8, texture->GetDataHeight());
            EXPECT_EQ(1u, LogCount("question mark"));
        }
        DestroySingleObject(texture);
    }
}

std::vector<uint8_t> MakeCMYKJPEG()
{
    // Builds a well-formed JPEG with four components, which the loader is expected to answer with
    // the question mark. It tests a refused colour space, not damaged data.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer of size 0, libjpeg allocates the output with malloc and enlarges
    // it as needed. The buffer belongs to this function.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults are derived from the input colour space, so in_color_space has to be set before
    // this call.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    uint8_t row[8 * 4];
    for (int i = 0; i < 32; ++i)
        row[i] = uint8_t(i * 8);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. The same row, with bytes
    // 0, 8, 16 up to 248, is written eight times.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the encoder and stores the final `buffer` and `size`, so neither may be
    // read earlier.
    jpeg_finish_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // Destroying the compressor doesn't release the memory destination's buffer. It is freed
    // separately, once the bytes have been copied.
    std::free(buffer);
    return bytes;
}

// A download finished on another thread: the texture is decoded there and has no instance id yet;
// the main thread's wait for the group gives it its id, uploads it once and awakes it.
TEST_F(ImageDecoding, DownloadedImagesDecodeOnTheirThreadAndJoinOnTheMainThread)
{
    // A job system that already exists is used and left running; only one created here is
    // destroyed at the end.
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Texture Test Jobs", "Texture Test Worker", 1);
    const std::vector<uint8_t> bytes = ReadTestFile(TextureTestData("Images/rgba8.png"));
    ASSERT_FALSE(bytes.empty());
    int width = 0, height = 0;
    // Decoded only for the width and height; the pixels are dropped.
    DecodeWithStb(bytes, width, height);
    // Upload counts start from zero here and aren't reset again, so the later expectations of 2
    // and 3 are running totals.
    device.ClearCalls();
    JobFence group;
    Texture2D* texture = nullptr;
    std::thread download([&] { ScheduleTextureFromMemoryImage(group, bytes.data(), bytes.size(), false, texture); });
    // The lambda writes `texture` and `group` by reference. Joining first makes both writes
    // visible to this thread before they are read.
    download.join();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(0, texture->GetInstanceID()) << "no id off the main thread";
    EXPECT_EQ(width, texture->GetDataWidth());
    EXPECT_EQ(height, texture->GetDataHeight());
    EXPECT_TRUE(Uploads().empty());
    // The pixels are already decoded, yet the fence still holds work: the part that has to run on
    // the main thread.
    ASSERT_FALSE(group.IsEmpty());

    SyncFence(group);
    ASSERT_NE(0, texture->GetInstanceID());
    EXPECT_EQ(texture, Object::IDToPointer(texture->GetInstanceID()));
    // The integration's upload, then the awake's own of the kept pixels.
    ASSERT_EQ(2u, Uploads().size());
    for (const std::string& upload : Uploads())
        EXPECT_NE(std::string::npos, upload.find(std::to_string(width) + ", " + std::to_string(height))) << upload;
    EXPECT_TRUE(texture->GetIsReadable());
    EXPECT_NE(nullptr, texture->GetSharedData());
    DestroySingleObject(texture);

    // Marked non-readable: the pixels go to the device and are not kept.
    texture = nullptr;
    // The second download gets a fresh fence, so waiting on it concerns that download alone.
    group = JobFence();
    std::thread second([&] { ScheduleTextureFromMemoryImage(group, bytes.data(), bytes.size(), true, texture); });
    second.join();
    ASSERT_NE(nullptr, texture);
    SyncFence(group);
    EXPECT_NE(0, texture->GetInstanceID());
    EXPECT_FALSE(texture->GetIsReadable());
    // Two uploads from the readable texture plus one from this one.
    EXPECT_EQ(3u, Uploads().size()) << "one upload; the awake finds no pixels left";
    EXPECT_EQ(nullptr, texture->GetSharedData());
    DestroySingleObject(texture);
    if (ownJobs)
        DestroyJobSystem();
}

TEST_F(ImageDecoding, BytesThatAreNoImageGiveTheQuestionMark)
{
    // Forty bytes hold the 8-byte signature and the 25-byte IHDR chunk, then break off seven bytes
    // into the next chunk. The size is therefore known, but no picture can follow.
    std::vector<uint8_t> junkPNG = ReadTestFile(TextureTestData("Images/rgba8.png"));
    junkPNG.resize(40);  // a header cut short: libpng's "Read Error"
    std::vector<uint8_t> junkJPEG = {0xFF, 0x00, 0x11, 0x22, 0x33};
    // The inputs fail in different ways: another file type, a cut PNG, a 0xFF start without a
    // JPEG's second byte, a valid JPEG in CMYK, and a single byte that is too short for any
    // signature.
    const std::vector<std::vector<uint8_t>> inputs = {
        ReadTestFile(TextureTestData("Images/not_an_image.bmp")), junkPNG, junkJPEG, MakeCMYKJPEG(), {0x12}};
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        SCOPED_TRACE(i);
        Log().clear();
        Texture2D* texture = Load(inputs[i]);
        ExpectQuestionMark(*texture);
        EXPECT_EQ(1u, LogCount("question mark"));
        DestroySingleObject(texture);
    }
    // No bytes at all: the same.
    Texture2D* texture = NewObject<Texture2D>();
    // Null with length 0 must not be read from. The answer is still true, because the placeholder
    // is now the texture's content.
    EXPECT_TRUE(DecodeMemoryImageIntoTexture(*texture, nullptr, 0, 0, false));
    ExpectQuestionMark(*texture);
    DestroySingleObject(texture);
}

TEST_F(ImageDecoding, QuestionMarkPicture)
{
    // Rows as stored, bottom first: the red columns of each row.
    const char* rows[8] = {"...XX...", "...XX...", "........", "...XX...", "....XX..", ".XX..XX.", ".XX..XX.", "..XXXX.."};
    const uint8_t* pixels = GetQuestionMarkPicture();
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
        {
            const uint8_t* p = pixels + (row * 8 + column) * 3;
            const bool red = rows[row][column] == 'X';
            // Red is 255,0,0 and the background is white, so the first channel is 255 everywhere
            // and only green and blue tell the two apart.
            EXPECT_EQ(255, p[0]);
            EXPECT_EQ(red ? 0 : 255, p[1]);
            EXPECT_EQ(red ? 0 : 255, p[2]);
        }
}

TEST_F(ImageDecoding, CompressedLoadsAndNonReadableLoads)
{
    // The texture starts as 4 x 4 DXT1, so finding DXT5 and a width of 13 afterwards shows that
    // the load replaced both format and size.
    Texture2D* texture = NewTexture(4, 4, kTexFormatDXT1, true);
    const std::vector<uint8_t> bytes = ReadTestFile(TextureTestData("Images/rgba8.png"));
    ASSERT_TRUE(LoadMemoryImageIntoTexture(*texture, bytes.data(), bytes.size(), kLoadImageDXTCompressDithered, true));
    EXPECT_EQ(kTexFormatDXT5, texture->GetTextureFormat());
    // 13 isn't a multiple of the four-pixel block, yet the compressed texture reports the
    // picture's own width.
    EXPECT_EQ(13, texture->GetDataWidth());
    EXPECT_FALSE(texture->GetIsReadable());
    EXPECT_EQ(nullptr, texture->GetSharedData());  // dropped by the upload
    DestroySingleObject(texture);

    // Turned off only after the first load, which needs DXT support to give DXT5. Without it the
    // same request falls back to uncompressed ARGB32.
    GetGraphicsCapabilities().hasDXTSupport = false;
    texture = NewTexture(4, 4, kTexFormatDXT1, false);
    ASSERT_TRUE(DecodeMemoryImageIntoTexture(*texture, bytes.data(), bytes.size(), kLoadImageDXTCompressDithered, false));
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    DestroySingleObject(texture);
}

// Only the tool's exit status counts. Built without QORVA_PNGCHECK, this answers true for any
// bytes, and the encoder is then checked by the colour type and the decode alone.
bool PassesPngcheck(const dynamic_array<uint8_t>& bytes)
{
#ifdef QORVA_PNGCHECK
    // mkstemp overwrites the X characters with the name it picks, so this has to be a writable
    // array and not a pointer to a literal.
    char path[] = "/tmp/qorva_png_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    const std::string command = std::string(QORVA_PNGCHECK) + " -q " + path + " > /dev/null 2>&1";
    // If the bytes couldn't be written in full the tool isn't run, and -1 makes the result false.
    // The file is removed either way.
    const int status = written ? std::system(command.c_str()) : -1;
    unlink(path);
    return status == 0;
#else
    (void)bytes;
    return true;
#endif
}

TEST_F(ImageDecoding, EncodedPNGsPassPngcheckAndDecodeBack)
{
    struct Case
    {
        // In PNG, colour type 2 is RGB and 6 is RGBA. Alpha8 and the float format are expected as
        // 6 too, as they are converted before encoding.
        TextureFormat format;
        int colorType;
    };
    for (const Case c : {Case{kTexFormatRGB24, 2}, Case{kTexFormatARGB32, 6}, Case{kTexFormatRGBA32, 6},
                         Case{kTexFormatAlpha8, 6}, Case{kTexFormatRGBAFloat, 6}})
    {
        SCOPED_TRACE(c.format);
        Texture2D* source = NewTexture(5, 3, c.format, false);
        // Red varies with x, green with y and alpha with both, from 0 at (0, 0) to 1 at (4, 2), so
        // a flipped or shifted image doesn't match.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                source->SetPixel(0, x, y, ColorRGBAf(x / 4.0f, y / 2.0f, 0.5f, (x + y) / 6.0f));
        dynamic_array<uint8_t> png(kMemTempAlloc);
        ASSERT_TRUE(source->EncodeToPNG(png));
        EXPECT_TRUE(PassesPngcheck(png));
        // The offset is 8 signature bytes, 4 of length, 4 of chunk type, 4 of width, 4 of height
        // and 1 of bit depth: 25.
        EXPECT_EQ(c.colorType, png[25]);  // IHDR colour type
        Texture2D* back = NewObject<Texture2D>();
        ASSERT_TRUE(DecodeMemoryImageIntoTexture(*back, png.data(), png.size(), 0, false));
        ASSERT_EQ(5, back->GetDataWidth());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
            {
                // The expectation is read back from the source texture, not taken from the colour
                // that was set, so the rounding of the source format doesn't count as an encoder
                // error.
                const ColorRGBA32 expected = ToBytes(source->GetPixel(0, x, y));
                const ColorRGBA32 got = ToBytes(back->GetPixel(0, x, y));
                // An alpha-only image converts with black colour channels.
                EXPECT_EQ(c.format == kTexFormatAlpha8 ? 0 : expected.r, got.r);
                EXPECT_EQ(c.format == kTexFormatAlpha8 ? 0 : expected.g, got.g);
                EXPECT_EQ(HasAlphaTextureFormat(c.format) ? expected.a : 255, got.a);
            }
        DestroySingleObject(source);
        DestroySingleObject(back);
    }
}

TEST_F(ImageDecoding, EncodedJPEGsDecodeAndFailuresAreReported)
{
    Texture2D* source = NewTexture(16, 8, kTexFormatARGB32, false);
    // One flat colour keeps JPEG's losses small, so any pixel can be compared with a narrow
    // tolerance.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            source->SetPixel(0, x, y, ColorRGBAf(0.8f, 0.4f, 0.1f, 0.3f));
    dynamic_array<uint8_t> jpeg(kMemTempAlloc);
    ASSERT_TRUE(source->EncodeToJPG(jpeg, 90));
    Texture2D* back = NewObject<Texture2D>();
    ASSERT_TRUE(DecodeMemoryImageIntoTexture(*back, jpeg.data(), jpeg.size(), 0, false));
    // JPEG stores no alpha: the 0.3 set above is lost and the result has three channels.
    EXPECT_EQ(kTexFormatRGB24, back->GetTextureFormat());
    const ColorRGBA32 got = ToBytes(back->GetPixel(0, 3, 3));
    // 0.8 * 255 = 204, 0.4 * 255 = 102 and 0.1 * 255 = 25.5, rounded to 26.
    EXPECT_NEAR(204, got.r, 3);
    EXPECT_NEAR(102, got.g, 3);
    EXPECT_NEAR(26, got.b, 3);

    // A fatal library error while encoding answers false; the process goes on.
    dynamic_array<uint8_t> empty(kMemTempAlloc);
    const uint8_t pixel[3] = {1, 2, 3};
    // libjpeg treats an image without width or height as a fatal error, and its standard handler
    // would end the process. Getting false back shows that the encoder handles the error itself.
    EXPECT_FALSE(EncodeJPEGRows(pixel, 0, 0, 3, 75, AppendToByteArray, &empty));

    Texture2D* compressed = NewTexture(8, 8, kTexFormatDXT1, false);
    // A block-compressed source is refused with one logged message and isn't decompressed for the
    // encoder.
    EXPECT_FALSE(compressed->EncodeToPNG(jpeg));
    EXPECT_EQ(1u, LogCount("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"));
    DestroySingleObject(source);
    DestroySingleObject(back);
    DestroySingleObject(compressed);
}
}  // namespace
