#include "WindowsPlayer/PlayerCommandLine.h"

#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/SingleInstance.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
PlayerScreenOverrides gOverrides;
bool gBatchMode = false;
bool gPopupWindow = false;
FILE* gCleanedLogFile = nullptr;

// Decimal as strtol reads it: blanks, a sign, digits; anything else reads as 0.
int StringToInt(const QorvaStr& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

int IntOption(const char* name, int current)
{
    return HasARGV(name) ? StringToInt(GetFirstValueForARGV(name)) : current;
}

bool EqualsIgnoringCase(const QorvaStr& text, const char* word)
{
    size_t n = std::strlen(word);
    if (text.size() != n)
        return false;
    for (size_t i = 0; i < n; i++)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}
}  // namespace

std::vector<const char*> SplitCommandLine(char* commandLine)
{
    return ParseCommandLineArguments(commandLine);
}

std::vector<char> GetProcessCommandLineUtf8()
{
    // Linux hands the arguments over already split; they are joined again in the quoted form
    // the Windows command line has, so the splitter sees what it would see there.
    std::string line;
    if (FILE* file = std::fopen("/proc/self/cmdline", "rb"))
    {
        std::string raw;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            raw.append(buffer, n);
        std::fclose(file);
        size_t start = 0;
        while (start < raw.size())
        {
            size_t end = raw.find('\0', start);
            if (end == std::string::npos)
                end = raw.size();
            std::string argument = raw.substr(start, end - start);
            if (!line.empty())
                line += ' ';
            if (argument.empty() || argument.find_first_of(" \t\n\v\f\r") != std::string::npos)
                line += '"' + argument + '"';
            else
                line += argument;
            start = end + 1;
        }
    }
    return std::vector<char>(line.c_str(), line.c_str() + line.size() + 1);
}

void ReadCommandLine()
{
    // The argument texts must live as long as the process: the line is kept for good.
    static std::vector<char> line;
    static std::vector<const char*> arguments;
    line = GetProcessCommandLineUtf8();
    arguments = SplitCommandLine(line.data());
    SetupARGV(static_cast<int>(arguments.size()), arguments.data());
}

bool ParsePlayerCommandLine()
{
    if (HasARGV("dbgbreak"))
        std::raise(SIGTRAP);
    gBatchMode = IsBatchMode();

    gOverrides.fullScreen = IntOption("screen-fullscreen", gOverrides.fullScreen);
    if (HasARGV("screen-width"))
    {
        int width = StringToInt(GetFirstValueForARGV("screen-width"));
        if (width >= 300)
            gOverrides.width = width;
    }
    if (HasARGV("screen-height"))
    {
        int height = StringToInt(GetFirstValueForARGV("screen-height"));
        if (height >= 200)
            gOverrides.height = height;
    }
    if (HasARGV("screen-quality"))
    {
        int quality = StringToInt(GetFirstValueForARGV("screen-quality"));
        if (quality > 0)
            gOverrides.quality = quality;
    }
    gOverrides.adapter = IntOption("adapter", gOverrides.adapter);
    gOverrides.gpu = IntOption("gpu", gOverrides.gpu);
    if (HasARGV("monitor"))
        gOverrides.monitor = StringToInt(GetFirstValueForARGV("monitor")) - 1;
    // The "force-" graphics options are read by the graphics device layer when it creates the device.
    if (HasARGV("silent-crashes") || HasARGV("no-dialogs"))
        SetDialogsSuppressed(true);
    if (HasARGV("single-instance") && IsAnotherInstanceRunning(GetSingleInstance()))
        return false;
    if (HasARGV("cleanedLogFile"))
    {
        QorvaStr path = GetFirstValueForARGV("cleanedLogFile");
        if (FILE* file = std::fopen(path.c_str(), "w"))
        {
            if (gCleanedLogFile != nullptr)
                std::fclose(gCleanedLogFile);
            gCleanedLogFile = file;
            SetCleanedLogFile(file);
        }
    }
    if (HasARGV("popupwindow"))
        gPopupWindow = true;
    return true;
}

void ApplyWindowModeOption()
{
    if (!HasARGV("window-mode"))
        return;
    QorvaStr mode = GetFirstValueForARGV("window-mode");
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return;
    if (EqualsIgnoringCase(mode, "exclusive"))
        settings->d3d9FullscreenMode = settings->d3d11FullscreenMode = 0;
    else if (EqualsIgnoringCase(mode, "borderless"))
        settings->d3d9FullscreenMode = settings->d3d11FullscreenMode = 1;
}

bool IsPlayerBatchMode() { return gBatchMode; }
void SetPlayerBatchMode(bool batchMode) { gBatchMode = batchMode; }
bool IsPopupWindow() { return gPopupWindow; }
const PlayerScreenOverrides& GetPlayerScreenOverrides() { return gOverrides; }
void ClearPlayerMonitorOverride() { gOverrides.monitor = -1; }

void ResetPlayerCommandLineOptions()
{
    gOverrides = PlayerScreenOverrides();
    gBatchMode = false;
    gPopupWindow = false;
}
