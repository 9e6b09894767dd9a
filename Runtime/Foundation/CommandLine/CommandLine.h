#pragma once
#include <vector>

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"

typedef std::vector<QorvaStr, stl_allocator<QorvaStr, kMemUtility>> ArgvValues;

// Keeps the process's argument vector (not copied: the texts must live as long as the process)
// and reads the options that take effect at once: batchmode, automated, runNativeTests and
// stackTraceLogType. Element 0 is an empty text, element 1 the program's path.
void SetupARGV(int argc, const char** argv);
inline void SetupArgv(int argc, const char** argv) { SetupARGV(argc, argv); }

// An option is "-" followed by its name, matched as a whole without regard to ASCII case.
bool HasARGV(const char* name);
bool HasARGV(const QorvaStr& name);
// The arguments after the option's first occurrence, up to the next one that begins with "-".
ArgvValues GetValuesForARGV(const char* name);
ArgvValues GetValuesForARGV(const QorvaStr& name);
// The first value, or an empty text.
QorvaStr GetFirstValueForARGV(const char* name);
QorvaStr GetFirstValueForARGV(const QorvaStr& name);
// Writes every element to the log, one per line; the value after a hidden option is "(hidden)".
void PrintARGV();

int GetArgc();
const char* const* GetArgv();

bool IsBatchMode();
// Neither batch mode nor automated.
bool IsInteractiveSession();
bool IsRunningNativeTests();

// Cuts a command line into the argument vector in place (element 0 is an empty text). Quoted
// tokens lose their quotes; the texts point into commandLine, which must outlive them.
std::vector<const char*> ParseCommandLineArguments(char* commandLine);
