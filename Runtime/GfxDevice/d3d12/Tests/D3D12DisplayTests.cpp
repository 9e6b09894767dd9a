// Additional displays of the Direct3D 12 device on lavapipe: activation (its refusals, the window on
// the display, a swap chain of the monitor's size), rendering into the active display, and the frame's
// present of two extra displays: three contexts submitted, three presents queued, one signal.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "D3D12TestSupport.h"
#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/d3d12/D3D12SubmissionThread.h"
#include "GfxDevice/d3d12/D3D12SwapChain.h"
#include "Platform/Windows/WinUser.h"

namespace
{
class D3D12DisplayTest : public D3D12CoreDeviceTest
{
protected:
    void SetUp() override
    {
        // Main window 64 x 48; displays 1 and 2 beside it; 3 without a known monitor.
        DisplayInfo displays[4] = {};
        const int sizes[4][2] = {{64, 48}, {40, 30}, {24, 16}, {32, 32}};
        for (int i = 0; i < 4; ++i)
        {
            displays[i].displayIndex = displays[i].deviceDisplayIndex = i;
            displays[i].systemWidth = displays[i].renderingWidth = sizes[i][0];
            displays[i].systemHeight = displays[i].renderingHeight = sizes[i][1];
            displays[i].systemX = i * 64;
            displays[i].refreshRate = 60;
            displays[i].hasMonitor = i != 3;
        }
        displays[0].active = displays[0].mainDisplay = true;
        SetDisplayTableForTests(displays, 4);
        // One monitor here, maybe more: outputs for displays 1 and 2 in any case.
        SetDXGIVulkanExtraOutputsForTests(3);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"QorvaWndClass";
        RegisterClassExW(&wc);
        D3D12CoreDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        int outputs[4] = {};
        ASSERT_TRUE(SetD3D12ScreenResolution(nullptr, 64, 48, 64, 48, 60, false, false, 0, 1, outputs));
    }
    void TearDown() override
    {
        D3D12CoreDeviceTest::TearDown();
        SetDXGIVulkanExtraOutputsForTests(0);
        ResetDisplayTableForTests();
    }

    // Clears the active display's back buffer and reads it back: true when every pixel is the colour.
    bool ClearsAndReadsBack(int width, int height, const ColorRGBAf& color, const uint8_t expected[3])
    {
        device->SetViewport(RectInt(0, 0, width, height));
        device->Clear(kGfxClearAll, color, 1.0f, 0);
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        if (!device->CaptureScreenshot(0, 0, width, height, pixels.data()))
            return false;
        for (size_t p = 0; p < pixels.size(); p += 4)
            if (std::memcmp(&pixels[p], expected, 3) != 0)
                return false;
        return true;
    }
};
}  // namespace

TEST_F(D3D12DisplayTest, TwoExtraDisplaysOpenTheirWindowsAndOnePresentSubmitsThreeContextsAndSignalsOnce)
{
    EXPECT_FALSE(device->ActivateDisplay(0)) << "the main display has the main window";
    EXPECT_FALSE(device->ActivateDisplay(3)) << "no known monitor";
    EXPECT_FALSE(device->ActivateDisplay(4)) << "no such display";
    EXPECT_FALSE(device->SetActiveDisplay(1)) << "not activated yet";
    ASSERT_TRUE(device->ActivateDisplay(1));
    ASSERT_TRUE(device->ActivateDisplay(2));
    EXPECT_FALSE(device->ActivateDisplay(1)) << "once only";
    for (int i : {1, 2})
    {
        D3D12SwapChain* chain = GetD3D12DisplaySwapChain(i);
        ASSERT_NE(nullptr, chain);
        EXPECT_TRUE(chain->IsCreated());
        EXPECT_EQ(GetDisplayInfo(i)->systemWidth, chain->GetColorSurface(0)->width);
        EXPECT_EQ(GetDisplayInfo(i)->systemHeight, chain->GetColorSurface(0)->height);
        EXPECT_NE(nullptr, GetDisplayInfo(i)->window);
    }
    EXPECT_NE(GetDisplayInfo(1)->window, GetDisplayInfo(2)->window);
    // Opening the displays left the main window's buffer as the device's back buffer.
    EXPECT_EQ(64, device->GetBackBufferColorSurface().object->width);

    const uint8_t red[3] = {255, 0, 0}, green[3] = {0, 255, 0}, blue[3] = {0, 0, 255};
    ASSERT_TRUE(device->SetActiveDisplay(1));
    EXPECT_EQ(40, device->GetBackBufferColorSurface().object->width);
    EXPECT_TRUE(ClearsAndReadsBack(40, 30, ColorRGBAf(1, 0, 0, 1), red));
    ASSERT_TRUE(device->SetActiveDisplay(2));
    EXPECT_TRUE(ClearsAndReadsBack(24, 16, ColorRGBAf(0, 1, 0, 1), green));
    ASSERT_TRUE(device->SetActiveDisplay(0));
    EXPECT_TRUE(ClearsAndReadsBack(64, 48, ColorRGBAf(0, 0, 1, 1), blue));

    D3D12SubmissionThread& submission = device->GetFrames().GetSubmissionThread();
    const int executes = submission.GetSentCount(D3D12SubmissionThread::kCommandExecuteLists);
    const int presents = submission.GetSentCount(D3D12SubmissionThread::kCommandPresent);
    const int signals = submission.GetSentCount(D3D12SubmissionThread::kCommandSignalFrameFence);
    const int backBuffer = GetD3D12DisplaySwapChain(1)->GetBackBufferIndex();
    device->PresentFrame();
    EXPECT_EQ(executes + 3, submission.GetSentCount(D3D12SubmissionThread::kCommandExecuteLists));
    EXPECT_EQ(presents + 3, submission.GetSentCount(D3D12SubmissionThread::kCommandPresent));
    EXPECT_EQ(signals + 1, submission.GetSentCount(D3D12SubmissionThread::kCommandSignalFrameFence));
    EXPECT_EQ((backBuffer + 1) % 3, GetD3D12DisplaySwapChain(1)->GetBackBufferIndex());
    EXPECT_EQ(64, device->GetBackBufferColorSurface().object->width) << "the main window's buffer after the present";
    // The next frame renders into the display's next buffer.
    ASSERT_TRUE(device->SetActiveDisplay(1));
    EXPECT_TRUE(ClearsAndReadsBack(40, 30, ColorRGBAf(0, 1, 0, 1), green));
    device->SetActiveDisplay(0);
    device->FinishRendering();

    // The device takes its windows with it.
    delete device;
    device = nullptr;
    EXPECT_EQ(nullptr, GetDisplayInfo(1)->window);
    EXPECT_EQ(nullptr, GetDisplayInfo(2)->window);
    EXPECT_EQ(nullptr, GetD3D12DisplaySwapChain(1));
}

// The running output index crosses adapters and their outputs: the last output is found, the one past
// it is not.
TEST_F(D3D12DisplayTest, DisplayOutputsAreCountedAcrossTheAdaptersOutputs)
{
    int count = 0;
    while (IDXGIOutput* output = FindD3D12DisplayOutput(count))
    {
        output->Release();
        ++count;
    }
    EXPECT_GE(count, 4) << "one monitor at least and the three added";
    EXPECT_EQ(nullptr, FindD3D12DisplayOutput(count));
    EXPECT_EQ(nullptr, FindD3D12DisplayOutput(-1));
}
