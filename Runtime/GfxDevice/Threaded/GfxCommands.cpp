/*
 * Maps a command id to its printable name through a switch generated from GfxCommands.def.
 */
#include "GfxDevice/Threaded/GfxCommands.h"

const char* GetGfxCommandName(int32_t command)
{
    switch (command)
    {
#define GFX_CMD(id, name) \
    case id: return "kGfxCmd_" #name;
#include "GfxDevice/Threaded/GfxCommands.def"
        default: return "";
    }
}
