#pragma once
// Test and demo movies: an Ogg file of one Theora stream (libtheoraenc) whose every frame shows
// four known colours in its quadrants, and maybe one Vorbis stream (libvorbisenc) of a sine in each
// channel.
#include <cstdint>
#include <string>
#include <vector>

struct OggMovieLayout
{
    int width = 64;   // the picture; the coded frame is the next multiple of 16 around it
    int height = 48;
    int frames = 10;
    int fps = 25;
    int fpsDenominator = 1;  // the frame rate is fps / fpsDenominator (30000 / 1001 for 29.97)
    int audioChannels = 0;  // 0: no sound stream
    int audioRate = 44100;
    float toneHz = 440.0f;
    float toneStepHz = 0.0f;  // channel c's tone is toneHz + c x toneStepHz
    float toneAmplitude = 0.5f;
    std::string duration;  // a "DURATION" comment in the Theora stream when not empty
    // Frames of a moving grain over the colours (for benchmarks: flat frames decode too cheaply).
    bool grain = false;
    // Frames of one grey over the whole picture instead of the quadrants, frame f of luma
    // MovieNumberedLuma(f), so that a picture tells which frame it shows.
    bool numberedFrames = false;
    int quality = 63;
};

// Y, Cb, Cr of the quadrants: top left, top right, bottom left, bottom right of the picture (red,
// green, blue and white as the BT.601 studio range codes them).
extern const uint8_t kMovieQuadrantYCbCr[4][3];
// The quadrant of picture pixel (x, y), y counted from the top: 0 to 3 as above. The split lies at
// the even column and row nearest below the middle, so that chroma blocks never straddle it.
int MovieQuadrantOf(const OggMovieLayout& layout, int x, int y);

inline int MovieNumberedLuma(int frame) { return 20 + 6 * (frame % 36); }

std::vector<uint8_t> WriteOggMovie(const OggMovieLayout& layout);
