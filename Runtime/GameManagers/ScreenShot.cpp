#include "GameManagers/ScreenShot.h"

#include "Files/FileSystem/File.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace
{
struct StoreJob
{
    QorvaStr path;
    ScreenImage* image;
};

ScreenshotServices gScreenshotServices = {};
SuperSamplingServices gSuperSampling = {};
bool gPending = false;
QorvaStr* gPendingPath = NULL;
int gPendingSuperSize = 0;
Thread* gStoreThread = NULL;

void AppendBytes(png_structp png, png_bytep data, png_size_t length)
{
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

void* StoreScreenshot(void* argument)
{
    StoreJob* job = static_cast<StoreJob*>(argument);
    ScreenImage& image = *job->image;
    // The image's rows run from the bottom, as the device reads them; the PNG's from the top.
    std::vector<uint8_t> rgb((size_t)image.width * image.height * 3);
    for (int y = 0; y < image.height; ++y)
    {
        const uint8_t* source = &image.pixels[(size_t)(image.height - 1 - y) * image.width * 4];
        uint8_t* row = &rgb[(size_t)y * image.width * 3];
        for (int x = 0; x < image.width; ++x)
            std::memcpy(row + x * 3, source + x * 4, 3);
    }
    std::vector<uint8_t> png;
    if (!EncodeRGBImageAsPNG(image.width, image.height, rgb.data(), png) || png.empty() ||
        !WriteBytesToFile(png.data(), png.size(), job->path.c_str()))
        ErrorString("Failed to store screen shot");
    QORVA_DELETE(job->image, kMemUtility);
    QORVA_DELETE(job, kMemUtility);
    return NULL;
}

ScreenImage* NewImage(int width, int height)
{
    ScreenImage* image = QORVA_NEW(ScreenImage, kMemUtility)();
    image->width = width;
    image->height = height;
    image->pixels.resize((size_t)width * height * 4);
    return image;
}
}  // namespace

void SetScreenshotServices(const ScreenshotServices* services)
{
    gScreenshotServices = services != NULL ? *services : ScreenshotServices{};
}

bool AreScreenshotServicesInstalled() { return gScreenshotServices.readScreen != NULL; }

void SetSuperSamplingServices(const SuperSamplingServices* services)
{
    gSuperSampling = services != NULL ? *services : SuperSamplingServices{};
}

bool AreSuperSamplingServicesInstalled() { return gSuperSampling.renderTile != NULL; }

bool EncodeRGBImageAsPNG(int width, int height, const uint8_t* rgb, std::vector<uint8_t>& out)
{
    out.clear();
    if (width <= 0 || height <= 0)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
    if (info == NULL)
    {
        png_destroy_write_struct(&png, NULL);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, AppendBytes, NoFlush);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb + (size_t)y * width * 3));
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return true;
}

void RequestScreenshot(const char* path, int superSize)
{
    if (gPendingPath == NULL)
        gPendingPath = QORVA_NEW(QorvaStr, kMemUtility)();
    *gPendingPath = path != NULL ? ResolvePath(path) : QorvaStr();
    gPendingSuperSize = std::clamp(superSize, 0, 16);
    gPending = true;
}

ScreenImage* CaptureScreenImage(int superSize)
{
    int width = 0, height = 0;
    if (gScreenshotServices.getScreenSize == NULL || gScreenshotServices.readScreen == NULL || !gScreenshotServices.getScreenSize(&width, &height) ||
        width <= 0 || height <= 0)
        return NULL;
    if (superSize < 2)
    {
        ScreenImage* image = NewImage(width, height);
        if (!gScreenshotServices.readScreen(width, height, image->pixels.data()))
        {
            QORVA_DELETE(image, kMemUtility);
            return NULL;
        }
        return image;
    }

    if (gSuperSampling.renderTile == NULL)
    {
        // Tiles of one unmoved frame would repeat every pixel n x n times, not sample finer.
        ErrorString("Super-sampled screen shots need the cameras, which this player has not connected");
        return NULL;
    }
    const int n = superSize;
    ScreenImage* result = NewImage(width * n, height * n);
    ScreenImage* tile = NewImage(width, height);
    if (gSuperSampling.beginSuperSampling)
        gSuperSampling.beginSuperSampling(n);
    bool ok = true;
    for (int i = 0; i < n && ok; ++i)
        for (int j = 0; j < n && ok; ++j)
        {
            gSuperSampling.renderTile(i, j, n);
            ok = gScreenshotServices.readScreen(width, height, tile->pixels.data());
            for (int r = 0; ok && r < height; ++r)
                for (int c = 0; c < width; ++c)
                    std::memcpy(&result->pixels[(((size_t)r * n + i) * result->width + (size_t)c * n + j) * 4],
                                &tile->pixels[((size_t)r * width + c) * 4], 4);
        }
    if (gSuperSampling.endSuperSampling)
        gSuperSampling.endSuperSampling();
    QORVA_DELETE(tile, kMemUtility);
    if (!ok)
    {
        QORVA_DELETE(result, kMemUtility);
        return NULL;
    }
    return result;
}

void WaitForScreenshotStore()
{
    if (gStoreThread != NULL)
    {
        gStoreThread->WaitForExit(false);
        QORVA_DELETE(gStoreThread, kMemThread);
        gStoreThread = NULL;
    }
}

void CaptureScreenshotAtEndOfFrame()
{
    if (!gPending)
        return;
    gPending = false;
    ScreenImage* image = CaptureScreenImage(gPendingSuperSize);
    if (image == NULL)
    {
        ErrorString("Failed to capture screen shot");
        return;
    }
    StoreJob* job = QORVA_NEW(StoreJob, kMemUtility)();
    job->path = *gPendingPath;
    job->image = image;
    WaitForScreenshotStore();
    gStoreThread = QORVA_NEW(Thread, kMemThread)();
    gStoreThread->Run(&StoreScreenshot, job);
}
