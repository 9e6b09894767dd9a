#pragma once
// A screen for the bindings' tests in place of the player's: a fixed size, the requests the base
// keeps, and the sleep timeout as the bindings set it (the player's screen maps every timeout but
// "never" to the system's setting; its own tests check that). Installed while it lives, unless a
// screen is already installed.

#include "Input/ScreenManager.h"

class StandInScreen : public ScreenManager
{
public:
    StandInScreen(int width, int height) : m_Width(width), m_Height(height)
    {
        m_Installed = GetScreenManager() == nullptr;
        if (m_Installed)
            SetScreenManager(this);
    }
    ~StandInScreen() override
    {
        if (m_Installed)
            SetScreenManager(nullptr);
    }
    StandInScreen(const StandInScreen&) = delete;
    StandInScreen& operator=(const StandInScreen&) = delete;

    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetSleepTimeout() const override { return m_SleepTimeout; }
    void SetSleepTimeout(int timeout) override { m_SleepTimeout = timeout; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    bool IsInstalled() const { return m_Installed; }

private:
    int m_Width;
    int m_Height;
    int m_SleepTimeout = -1;
    bool m_Installed = false;
};
