#pragma once

// Command ids of the graphics command stream and the compile-time link between a command and the
// GfxDevice operation it carries (same name), both taken from the two lists.

#include "GfxDevice/GfxDevice.h"

#include <string_view>

enum GfxCommand : int32_t
{
#define GFX_CMD(id, name) kGfxCmd_##name = id,
#include "GfxDevice/Threaded/GfxCommands.def"
};

enum
{
    kGfxCommandFirst = 10001,
    kGfxCommandLast = 10179
};

namespace gfxcommands
{
struct Entry
{
    int32_t id;
    std::string_view name;
};

constexpr Entry kCommands[] = {
#define GFX_CMD(id, name) {id, #name},
#include "GfxDevice/Threaded/GfxCommands.def"
};

constexpr std::string_view kOperationNames[] = {
#define GFX_OP(kind, result, name, params, args) #name,
#define GFX_THREADABLE_OP(kind, result, name, params, args) #name,
#include "GfxDevice/GfxDeviceOperations.def"
};
}  // namespace gfxcommands

// The command that carries an operation, or 0 when the operation has none.
constexpr int32_t GfxCommandOfOperation(int op)
{
    for (const gfxcommands::Entry& entry : gfxcommands::kCommands)
        if (entry.name == gfxcommands::kOperationNames[op])
            return entry.id;
    return 0;
}

// The operation that a command carries, or -1 for the control commands.
constexpr int GfxOperationOfCommand(int32_t command)
{
    for (const gfxcommands::Entry& entry : gfxcommands::kCommands)
    {
        if (entry.id != command)
            continue;
        for (int op = 0; op < kGfxOpCountWithThreadable; ++op)
            if (gfxcommands::kOperationNames[op] == entry.name)
                return op;
        return -1;
    }
    return -1;
}

constexpr bool IsAssignedGfxCommand(int32_t command)
{
    for (const gfxcommands::Entry& entry : gfxcommands::kCommands)
        if (entry.id == command)
            return true;
    return false;
}

const char* GetGfxCommandName(int32_t command);
