#pragma once
// What the GL core device benchmarks share: the flat-colour program they draw with, and a small
// pop-up window with the device's context made on it.
#include "GfxDevice/opengl/GLContext.h"
#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "Platform/Windows/WinUser.h"

namespace glesbench
{
inline constexpr char kFlatColorGLSL[] = R"(#version 330
#ifdef VERTEX
in vec4 in_POSITION0;
uniform mat4 glstate_matrix_mvp;
void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";

// A 64 x 64 window of class `windowClass` (registered here) and the device's context on it, active.
inline void ActivateWindowContext(GfxDeviceGLES& device, const char16_t* windowClass)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = windowClass;
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, windowClass, u"bench", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    int samples = 0;
    device.SetActiveContext(SetupWindowGLContext(window, 64, 64, 1, &samples));
}
}  // namespace glesbench
