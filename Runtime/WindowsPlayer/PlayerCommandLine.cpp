/*
 * Takes the process's arguments from /proc, passes them to the command-line service and turns the
 * player's options into file-level state that the getters return. ReadCommandLine has to run
 * before ParsePlayerCommandLine and ApplyWindowModeOption, which query that service.
 * ApplyWindowModeOption is separate because it writes into the player settings and does nothing
 * until they exist. The state has no lock.
 */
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

// Unlike the width, height and quality options, a value read here is taken without a range check,
// so text that is not a number stores 0.
int IntOption(const char* name, int current)
{
    return HasARGV(name) ? StringToInt(GetFirstValueForARGV(name)) : current;
}

// Only text is lowered, and only its ASCII letters, so word must be given in lower case:
// "Exclusive" matches "exclusive".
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

std::vector<char> GetProcessArguments()
{
    std::vector<char> raw;
    if (FILE* file = std::fopen("/proc/self/cmdline", "rb"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            raw.insert(raw.end(), buffer, buffer + n);
        std::fclose(file);
    }
    // ArgumentList runs strlen over this buffer, so the last argument must end in a zero too.
    if (!raw.empty() && raw.back() != '\0')
        raw.push_back('\0');
    return raw;
}

// The pointers lead into arguments, which must outlive the list unchanged. For
// "player\0-batchmode\0" start goes 0, 7, 18 and the list is "", "player", "-batchmode". An empty
// argument keeps its place as an empty text.
std::vector<const char*> ArgumentList(const std::vector<char>& arguments)
{
    std::vector<const char*> list(1, "");
    for (size_t start = 0; start < arguments.size();)
    {
        list.push_back(&arguments[start]);
        start += std::strlen(&arguments[start]) + 1;
    }
    return list;
}

void ReadCommandLine()
{
    // The argument texts must live as long as the process: they are kept for good. The system hands
    // them over split already; joining them into one line for the splitter would cut an argument
    // that holds a quote before a blank, which that form cannot write.
    static std::vector<char> arguments;
    static std::vector<const char*> list;
    // The list must be rebuilt whenever this buffer is replaced, since its pointers lead into it.
    arguments = GetProcessArguments();
    list = ArgumentList(arguments);
    SetupARGV(static_cast<int>(list.size()), list.data());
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
        // A refused value leaves the earlier override in place: 299 is ignored, 300 is taken.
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
    // Counted from 1 on the command line and from 0 here: "1" gives 0, while "0" gives -1, the
    // same as no option.
    if (HasARGV("monitor"))
        gOverrides.monitor = StringToInt(GetFirstValueForARGV("monitor")) - 1;
    // The "force-" graphics options are read by the graphics device layer when it creates the device.
    if (HasARGV("silent-crashes") || HasARGV("no-dialogs"))
        SetDialogsSuppressed(true);
    // Tested before the cleaned log is opened, because mode "w" empties the file: a start refused
    // here leaves that log untouched.
    if (HasARGV("single-instance") && IsAnotherInstanceRunning(GetSingleInstance()))
        return false;
    if (HasARGV("cleanedLogFile"))
    {
        QorvaStr path = GetFirstValueForARGV("cleanedLogFile");
        // The new file is opened first, so if that fails the earlier one stays in use.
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
    // Any other word leaves both modes as the settings had them.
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

// Parsing starts from the current values, so without this reset an earlier parse's overrides carry
// over. The cleaned log file is not part of the reset and stays open.
void ResetPlayerCommandLineOptions()
{
    gOverrides = PlayerScreenOverrides();
    gBatchMode = false;
    gPopupWindow = false;
}
