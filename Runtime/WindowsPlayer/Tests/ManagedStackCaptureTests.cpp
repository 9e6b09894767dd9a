// The captured managed frames: which frame an address a native unwinder meets belongs to, and the
// best name a frame has so far; without a runtime nothing is captured.
#include "WindowsPlayer/ManagedStackCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
void SetFrame(ManagedStackCapture& capture, int index, uint64_t address, uint64_t codeStart, uint64_t codeSize)
{
    ManagedStackCapture::Frame& frame = capture.frames[index];
    memset(&frame, 0, sizeof(frame));
    frame.address = address;
    frame.codeStart = codeStart;
    frame.codeSize = codeSize;
}
} // namespace

TEST(ManagedStackCapture, AnAddressBelongsToTheFirstFrameFromTheGivenOneWhoseCodeHoldsIt)
{
    static ManagedStackCapture capture;
    capture.Reset();
    // A method that recursed once (frames 1 and 2 share its code), and a frame whose code size the
    // runtime's table did not give.
    SetFrame(capture, 0, 0x1010, 0x1000, 0x40);
    SetFrame(capture, 1, 0x2020, 0x2000, 0x100);
    SetFrame(capture, 2, 0x2080, 0x2000, 0x100);
    SetFrame(capture, 3, 0x3033, 0x3000, 0);
    capture.count.store(4);
    struct Case
    {
        uint64_t address;
        int first;
        int expected;
    };
    const Case cases[] = {
        {0x1000, 0, 0},  {0x103F, 0, 0},  {0x1040, 0, -1}, // the code's first and last byte, the byte after
        {0x0FFF, 0, -1}, {0x1010, 1, -1},                  // before the code; a frame before the first asked
        {0x20A0, 0, 1},  {0x20A0, 2, 2},  {0x20A0, 3, -1}, // the recursion: the first from the one asked
        {0x3033, 0, 3},  {0x3034, 0, 3},                   // without a size: the frame's address or the next
        {0x3032, 0, -1}, {0x3035, 0, -1}, {0x3010, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(capture.Find(c.address, c.first), c.expected) << std::hex << c.address << " from " << c.first;
    // Frames past the count are not there.
    SetFrame(capture, 4, 0x4000, 0x4000, 0x10);
    EXPECT_EQ(capture.Find(0x4000, 0), -1);
}

TEST(ManagedStackCapture, AFrameIsNamedFullyThenShortlyThenNotAtAll)
{
    static ManagedStackCapture capture;
    capture.Reset();
    for (int i = 0; i < 3; ++i)
        SetFrame(capture, i, 0x1000 * (i + 1), 0x1000 * (i + 1), 0x10);
    strcpy(capture.frames[0].shortName, "Game.Mover:Update");
    strcpy(capture.frames[0].fullName, "Game.Mover:Update ()");
    strcpy(capture.frames[1].shortName, "Game.Mover:Sleep");
    strcpy(capture.frames[1].fullName, "Game.Mover:Sleep (int)");
    capture.count.store(3);
    // Names count only once published.
    EXPECT_EQ(capture.NameOf(0), nullptr);
    capture.shortNamed.store(2);
    EXPECT_STREQ(capture.NameOf(0), "Game.Mover:Update");
    EXPECT_STREQ(capture.NameOf(1), "Game.Mover:Sleep");
    EXPECT_EQ(capture.NameOf(2), nullptr);
    capture.fullyNamed.store(1);
    EXPECT_STREQ(capture.NameOf(0), "Game.Mover:Update ()");
    EXPECT_STREQ(capture.NameOf(1), "Game.Mover:Sleep");
    // A method the runtime could not tell has empty names: none.
    capture.shortNamed.store(3);
    capture.fullyNamed.store(3);
    EXPECT_EQ(capture.NameOf(2), nullptr);
    EXPECT_EQ(capture.NameOf(3), nullptr);
    EXPECT_EQ(capture.NameOf(-1), nullptr);
}

// Without a signal's context (and in this test program, which never loads the runtime, without a
// runtime) a capture records no frame, and naming leaves it so.
TEST(ManagedStackCapture, WithoutAContextOrARuntimeNothingIsCaptured)
{
    static ManagedStackCapture capture;
    capture.count.store(5);
    CaptureOwnManagedFrames(nullptr, capture);
    EXPECT_EQ(capture.count.load(), 0);
    NameCapturedManagedFrames(capture);
    EXPECT_EQ(capture.shortNamed.load(), 0);
    EXPECT_EQ(capture.fullyNamed.load(), 0);
}
