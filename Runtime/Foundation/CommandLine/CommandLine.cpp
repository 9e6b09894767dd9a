#include "Foundation/CommandLine/CommandLine.h"

#include "Foundation/Log/Log.h"

#include <cstring>

namespace
{
int gArgc = 0;
const char** gArgv = nullptr;
bool gBatchMode = false;
bool gAutomated = false;
bool gRunNativeTests = false;

// Options whose value must never reach the log.
const char* const kHiddenOptions[] = {"-password", "-accessToken", "-authToken"};

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// Whether element is "-" + name, ignoring ASCII case.
bool MatchesOption(const char* element, const char* name, size_t nameLength)
{
    if (element[0] != '-')
        return false;
    element++;
    for (size_t i = 0; i < nameLength; i++)
        if (element[i] == '\0' || FoldAscii(element[i]) != FoldAscii(name[i]))
            return false;
    return element[nameLength] == '\0';
}

int FindOption(const char* name, size_t nameLength)
{
    for (int i = 0; i < gArgc; i++)
        if (gArgv[i] != nullptr && MatchesOption(gArgv[i], name, nameLength))
            return i;
    return -1;
}

bool IsHiddenOption(const char* element)
{
    for (const char* hidden : kHiddenOptions)
        if (std::strcmp(element, hidden) == 0)
            return true;
    return false;
}

bool IsCommandLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}

void SetupARGV(int argc, const char** argv)
{
    gArgc = argv != nullptr && argc > 0 ? argc : 0;
    gArgv = argv;
    gBatchMode = HasARGV("batchmode");
    gAutomated = HasARGV("automated");
    gRunNativeTests = HasARGV("runNativeTests");
    if (HasARGV("stackTraceLogType"))
    {
        QorvaStr value = GetFirstValueForARGV("stackTraceLogType");
        if (value == "None")
            SetAllStackTraceLogTypes(kStackTraceLogNone);
        else if (value == "ScriptOnly")
            SetAllStackTraceLogTypes(kStackTraceLogScriptOnly);
        else if (value == "Full")
            SetAllStackTraceLogTypes(kStackTraceLogFull);
    }
}

bool HasARGV(const char* name)
{
    return FindOption(name, std::strlen(name)) >= 0;
}

bool HasARGV(const QorvaStr& name)
{
    return FindOption(name.c_str(), name.size()) >= 0;
}

ArgvValues GetValuesForARGV(const char* name)
{
    ArgvValues values;
    int index = FindOption(name, std::strlen(name));
    if (index < 0)
        return values;
    for (int i = index + 1; i < gArgc && gArgv[i] != nullptr && gArgv[i][0] != '-'; i++)
        values.push_back(QorvaStr(gArgv[i]));
    return values;
}

ArgvValues GetValuesForARGV(const QorvaStr& name)
{
    return GetValuesForARGV(name.c_str());
}

QorvaStr GetFirstValueForARGV(const char* name)
{
    ArgvValues values = GetValuesForARGV(name);
    return values.empty() ? QorvaStr() : values[0];
}

QorvaStr GetFirstValueForARGV(const QorvaStr& name)
{
    return GetFirstValueForARGV(name.c_str());
}

void PrintARGV()
{
    for (int i = 0; i < gArgc; i++)
    {
        const char* element = gArgv[i] != nullptr ? gArgv[i] : "";
        if (i > 0 && gArgv[i - 1] != nullptr && IsHiddenOption(gArgv[i - 1]))
            printf_console("(hidden)\n");
        else
            printf_console("%s\n", element);
    }
}

int GetArgc()
{
    return gArgc;
}

const char* const* GetArgv()
{
    return gArgv;
}

bool IsBatchMode()
{
    return gBatchMode;
}

bool IsInteractiveSession()
{
    return !gBatchMode && !gAutomated;
}

bool IsRunningNativeTests()
{
    return gRunNativeTests;
}

std::vector<const char*> ParseCommandLineArguments(char* text)
{
    std::vector<const char*> arguments;
    arguments.push_back("");
    char* p = text;
    while (true)
    {
        while (*p != '\0' && IsCommandLineSpace(*p))
            p++;
        if (*p == '\0')
            break;
        if (*p == '"')
        {
            p++;
            char* start = p;
            // Runs to the first white space preceded by a double quote, or to the end. A backslash
            // followed by a double quote is two ordinary characters: that quote ends nothing.
            while (*p != '\0' && !(IsCommandLineSpace(*p) && p > start && p[-1] == '"' &&
                                   !(p - 2 >= start && p[-2] == '\\')))
                p++;
            bool atEnd = *p == '\0';
            if (p > start)
            {
                p[-1] = '\0';  // the closing quote (or the last character) becomes the terminator
                arguments.push_back(start);
            }
            else if (!atEnd)
            {
                arguments.push_back(start);
            }
            if (!atEnd)
                p++;
        }
        else
        {
            char* start = p;
            while (*p != '\0' && !IsCommandLineSpace(*p))
                p++;
            bool atEnd = *p == '\0';
            *p = '\0';
            arguments.push_back(start);
            if (!atEnd)
                p++;
        }
    }
    return arguments;
}
