// STAND-IN until the screen manager lands (see ScreenManager.h).
#include "WindowsPlayer/StandIns/ScreenManager.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Platform/Windows/WinUser.h"

namespace
{
ScreenManager* gScreenManager = nullptr;
}

bool ScreenManager::SetWindow(HWND window)
{
    if (window == nullptr)
        return false;
    m_Window = window;
    RECT client{};
    GetClientRect(window, &client);
    m_Width = client.right - client.left;
    m_Height = client.bottom - client.top;
    return true;
}

bool ScreenManager::GetIsFocused() const
{
    return m_Window != nullptr && GetActiveWindow() == m_Window;
}

bool ScreenManager::SetResolutionImmediate(int width, int height, bool fullScreen, int)
{
    m_FullScreen = fullScreen;
    if (width > 0 && height > 0)
    {
        m_Width = width;
        m_Height = height;
        if (m_Window != nullptr)
            SetWindowPos(m_Window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
}

bool ScreenManager::SetFullscreenImmediate(bool fullScreen)
{
    return SetResolutionImmediate(m_Width, m_Height, fullScreen, 0);
}

void ScreenManager::OnWindowResized(int width, int height)
{
    m_Width = width;
    m_Height = height;
}

void CreateScreenManager()
{
    if (gScreenManager == nullptr)
        gScreenManager = QORVA_NEW(ScreenManager, kMemManager)();
}

void ReleaseScreenManager()
{
    QORVA_DELETE(gScreenManager, kMemManager);
    gScreenManager = nullptr;
}

ScreenManager* GetScreenManagerPtr() { return gScreenManager; }

bool SetScreenManagerWindow(HWND window)
{
    return gScreenManager != nullptr && gScreenManager->SetWindow(window);
}
