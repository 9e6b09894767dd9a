// Internal calls of the small utility classes: Hash128, ColorUtility, QorvaLogWriter,
// QorvaEventQueueSystem, Display and CrashReport.

#include "BindingSupport.h"

#include "Foundation/Hashes/Hash128.h"
#include "Foundation/Log/Log.h"
#include "Math/ColorUtility.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Plugins/EventQueue.h"
#include "GfxDevice/DisplayTable.h"

#include <cstring>

extern "C" {
void Hash128_INTERNAL_CALL_Parse(MonoString* text, Hash128* out) { *out = StringToHash128(Utf8Of(text).c_str()); }

MonoString* Hash128_Internal_Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    return scripting_string_new(Hash128WordsToString(d0, d1, d2, d3).c_str());
}

// A null text or a lone carriage return is dropped; CR LF becomes LF. The text is only ever a
// format argument.
void QorvaLogWriter_WriteStringToQorvaLog(MonoString* text)
{
    if (text == nullptr)
        return;
    QorvaStr s = Utf8Of(text);
    if (s == "\r")
        return;
    QorvaStr out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            continue;
        out.push_back(s[i]);
    }
    printf_console("%s", out.c_str());
}

void QorvaEventQueueSystem_INTERNAL_CALL_GetGlobalEventQueue(void** out) { *out = GetGlobalEventQueue(); }

uint8_t ColorUtility_DoTryParseHtmlColor(MonoString* text, ColorRGBA32* color)
{
    ColorRGBA32 parsed(0, 0, 0, 0);
    const bool ok = ParseHtmlColorString(Utf8Of(text).c_str(), parsed);
    *color = parsed;
    return ok ? 1 : 0;
}

// The managed display is named by its index in the display table; an index outside the table
// (negative ones too) leaves the outputs as they are.
void Display_GetSystemExtImpl(void* display, int32_t* width, int32_t* height)
{
    GetDisplaySystemSize(static_cast<int>(reinterpret_cast<intptr_t>(display)), *width, *height);
}
void Display_GetRenderingExtImpl(void* display, int32_t* width, int32_t* height)
{
    GetDisplayRenderingSize(static_cast<int>(reinterpret_cast<intptr_t>(display)), *width, *height);
}
void Display_ActivateDisplayImpl(void* display, int32_t width, int32_t height, int32_t refreshRate)
{
    ActivateDisplay(static_cast<int>(reinterpret_cast<intptr_t>(display)), width, height, refreshRate);
}
void Display_SetParamsImpl(void* display, int32_t width, int32_t height, int32_t x, int32_t y)
{
    SetDisplayParams(static_cast<int>(reinterpret_cast<intptr_t>(display)), width, height, x, y);
}
int32_t Display_RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* outX, int32_t* outY)
{
    return DisplayRelativeMouseAt(x, y, *outX, *outY);
}

// This player keeps no crash reports.
MonoArray* CrashReport_GetReports()
{
    return scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), 0);
}
MonoString* CrashReport_GetReportData(MonoString*, double* secondsSinceUnixEpoch)
{
    *secondsSinceUnixEpoch = 0.0;
    return scripting_string_new("");
}
}
