/*
 * Binds codec libraries at run time and hands out a table of function pointers for each. A getter
 * creates its table holder on the first call and gives OpenOnce the library's name and the opener
 * for that table type. The opener collects the entries in a temporary table and passes it to
 * Finish with the success flag. The same function lists declare the fields and drive the lookups,
 * so a name added to a list is both declared and bound.
 */
#include "Platform/AudioKit/KitCodecLibraries.h"

#include "Foundation/Utilities/OpenedLibrary.h"

namespace AudioKit
{
// The names carry the ABI number because the tables' function types come from the headers at
// compile time and must match the library opened at run time.
const char kKitMpg123LibraryName[] = "libmpg123.so.0";
const char kKitVorbisFileLibraryName[] = "libvorbisfile.so.3";
const char kKitOpenMptLibraryName[] = "libopenmpt.so.0";
const char kKitVorbisLibraryName[] = "libvorbis.so.0";
const char kKitOggLibraryName[] = "libogg.so.0";
const char kKitTheoraLibraryName[] = "libtheora.so.0";

// The # operator takes its argument unexpanded, so the second macro gives a name that is itself a
// macro the chance to expand first: mpg123_param is looked up as "mpg123_param2".
#define KIT_CODEC_NAME2(function) #function
#define KIT_CODEC_NAME(function) KIT_CODEC_NAME2(function)

// The && stops the lookups at the first missing name. A library that failed to open starts with
// complete false, so Find is not called with a null handle.
#define KIT_CODEC_FIND(function) complete = complete && OpenedLibrary::Find(library, KIT_CODEC_NAME(function), found.function);

// One table's opener (every entry found, or the table left alone) and its getter, opened once.
// Bound lazily, as a linked library is: the libraries have far more entry points than the kit calls.
// The tables are never destroyed: sounds released during static destruction still free their decoders.
#define KIT_CODEC_LIBRARY(Functions, FUNCTION_LIST, getter, libraryName)                                         \
    bool OpenKitCodecLibrary(const char* name, Functions& functions, std::string& error)                         \
    {                                                                                                            \
        void* library = OpenedLibrary::Open(name, RTLD_LAZY);                                                    \
        Functions found = {};                                                                                    \
        bool complete = library != nullptr;                                                                      \
        FUNCTION_LIST(KIT_CODEC_FIND)                                                                            \
        return OpenedLibrary::Finish(library, complete, found, functions, error);                                \
    }                                                                                                            \
    const Functions* getter()                                                                                    \
    {                                                                                                            \
        static OpenedLibrary::Lazy<Functions>* library = new OpenedLibrary::Lazy<Functions>;                     \
        return OpenedLibrary::OpenOnce<Functions>(*library, libraryName, OpenKitCodecLibrary);                   \
    }

KIT_CODEC_LIBRARY(KitMpg123Functions, KIT_MPG123_FUNCTIONS, KitMpg123, kKitMpg123LibraryName)
KIT_CODEC_LIBRARY(KitVorbisFileFunctions, KIT_VORBISFILE_FUNCTIONS, KitVorbisFile, kKitVorbisFileLibraryName)
KIT_CODEC_LIBRARY(KitOpenMptFunctions, KIT_OPENMPT_FUNCTIONS, KitOpenMpt, kKitOpenMptLibraryName)
KIT_CODEC_LIBRARY(KitVorbisFunctions, KIT_VORBIS_FUNCTIONS, KitVorbis, kKitVorbisLibraryName)
KIT_CODEC_LIBRARY(KitOggFunctions, KIT_OGG_FUNCTIONS, KitOgg, kKitOggLibraryName)
KIT_CODEC_LIBRARY(KitTheoraFunctions, KIT_THEORA_FUNCTIONS, KitTheora, kKitTheoraLibraryName)
#undef KIT_CODEC_LIBRARY
#undef KIT_CODEC_FIND
}  // namespace AudioKit
