#pragma once
// A test fixture's window and input: a shown pop-up window whose client area is 200 x 100 at screen
// (100, 50), an input manager in the context and the input back end initialised on the window with
// its devices active; closed in reverse.
#include "Input/InputManager.h"
#include "Input/RawInputBackend.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

class InputWindowTest : public ::testing::Test
{
protected:
    void OpenInputWindow(const WCHAR* className, const WCHAR* title)
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = className;
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, className, title, WS_POPUP, 100, 50, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        input = NewObject<InputManager>();
        input->Reset();
        SetManagerInContext(kInputManager, input);
        InitializeInput(window);
        ASSERT_TRUE(IsInputInitialized());
        ActivateInputDevices();
    }
    void CloseInputWindow()
    {
        ShutdownInput();
        SetManagerInContext(kInputManager, nullptr);
        DestroySingleObject(input);
        DestroyWindow(window);
    }
    static void DropQueuedMessages()
    {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    HWND window = nullptr;
    InputManager* input = nullptr;
};
