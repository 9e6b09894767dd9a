#pragma once
// Screen shots: a script's request is remembered until the end of the frame, when the screen is
// read back (or rendered again in n x n tiles for super size n) and a reused store thread encodes
// the image as PNG and writes it, so the frame does not wait for the file.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>
#include <vector>

// A 32-bit RGBA image, rows from the bottom (as the device reads the screen back).
struct ScreenImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// What capture needs of the screen, the device and the cameras (later subsystems install it).
struct ScreenshotServices
{
    bool (*getScreenSize)(int* width, int* height);
    // Reads the rectangle (0, 0, width, height) of the rendered screen into RGBA pixels.
    bool (*readScreen)(int width, int height, uint8_t* rgba);
};
void SetScreenshotServices(const ScreenshotServices* services);
// Whether a layer above has installed them (the player connects them at start-up).
bool AreScreenshotServicesInstalled();

// What a super-sampled capture needs of the cameras and textures (the rendering subsystem installs
// it). Without it a capture of super size 2 or more fails: the same frame read n x n times would
// only repeat pixels.
struct SuperSamplingServices
{
    // Before and after a super-sampled capture: saves and restores camera viewports, texture
    // biases, anisotropic limits and the sRGB-write state.
    void (*beginSuperSampling)(int superSize);
    void (*endSuperSampling)();
    // Offsets every camera's projection for tile (row, column) of n x n and renders one frame.
    void (*renderTile)(int row, int column, int superSize);
};
void SetSuperSamplingServices(const SuperSamplingServices* services);
bool AreSuperSamplingServicesInstalled();

// The path is resolved and copied; the super size clamped to 0..16; a later request replaces it.
void RequestScreenshot(const char* path, int superSize);
// At the end of every frame: captures and hands a pending request to the store thread.
void CaptureScreenshotAtEndOfFrame();
// Null when the read-back fails.
ScreenImage* CaptureScreenImage(int superSize);
// Waits for the store thread (engine clean-up and tests).
void WaitForScreenshotStore();

// RGB, 8 bits per channel, rows from the top, PNG bytes; empty when encoding fails.
bool EncodeRGBImageAsPNG(int width, int height, const uint8_t* rgb, std::vector<uint8_t>& out);
