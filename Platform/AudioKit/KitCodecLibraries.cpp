#include "Platform/AudioKit/KitCodecLibraries.h"

#include "Platform/AudioKit/KitOpenedLibrary.h"

namespace AudioKit
{
const char kKitMpg123LibraryName[] = "libmpg123.so.0";
const char kKitVorbisFileLibraryName[] = "libvorbisfile.so.3";
const char kKitOpenMptLibraryName[] = "libopenmpt.so.0";
const char kKitVorbisLibraryName[] = "libvorbis.so.0";
const char kKitOggLibraryName[] = "libogg.so.0";
const char kKitTheoraLibraryName[] = "libtheora.so.0";

#define KIT_CODEC_NAME2(function) #function
#define KIT_CODEC_NAME(function) KIT_CODEC_NAME2(function)

#define KIT_CODEC_FIND(function) complete = complete && KitLibrary::Find(library, KIT_CODEC_NAME(function), found.function);
bool OpenKitCodecLibrary(const char* name, KitMpg123Functions& functions, std::string& error)
{
    void* library = KitLibrary::Open(name);
    KitMpg123Functions found = {};
    bool complete = library != nullptr;
    KIT_MPG123_FUNCTIONS(KIT_CODEC_FIND)
    return KitLibrary::Finish(library, complete, found, functions, error);
}

bool OpenKitCodecLibrary(const char* name, KitVorbisFileFunctions& functions, std::string& error)
{
    void* library = KitLibrary::Open(name);
    KitVorbisFileFunctions found = {};
    bool complete = library != nullptr;
    KIT_VORBISFILE_FUNCTIONS(KIT_CODEC_FIND)
    return KitLibrary::Finish(library, complete, found, functions, error);
}

bool OpenKitCodecLibrary(const char* name, KitOpenMptFunctions& functions, std::string& error)
{
    void* library = KitLibrary::Open(name);
    KitOpenMptFunctions found = {};
    bool complete = library != nullptr;
    KIT_OPENMPT_FUNCTIONS(KIT_CODEC_FIND)
    return KitLibrary::Finish(library, complete, found, functions, error);
}
bool OpenKitCodecLibrary(const char* name, KitVorbisFunctions& functions, std::string& error)
{
    void* library = KitLibrary::Open(name);
    KitVorbisFunctions found = {};
    bool complete = library != nullptr;
    KIT_VORBIS_FUNCTIONS(KIT_CODEC_FIND)
    return KitLibrary::Finish(library, complete, found, functions, error);
}

bool OpenKitCodecLibrary(const char* name, KitOggFunctions& functions, std::string& error)
{
    void* library = KitLibrary::Open(name);
    KitOggFunctions found = {};
    bool complete = library != nullptr;
    KIT_OGG_FUNCTIONS(KIT_CODEC_FIND)
    return KitLibrary::Finish(library, complete, found, functions, error);
}

bool OpenKitCodecLibrary(const char* name, KitTheoraFunctions& functions, std::string& error)
{
    void* library = KitLibrary::Open(name);
    KitTheoraFunctions found = {};
    bool complete = library != nullptr;
    KIT_THEORA_FUNCTIONS(KIT_CODEC_FIND)
    return KitLibrary::Finish(library, complete, found, functions, error);
}
#undef KIT_CODEC_FIND

// Never destroyed: sounds released during static destruction still free their decoders.
const KitMpg123Functions* KitMpg123()
{
    static KitLibrary::Lazy<KitMpg123Functions>* library = new KitLibrary::Lazy<KitMpg123Functions>;
    return KitLibrary::OpenOnce<KitMpg123Functions>(*library, kKitMpg123LibraryName, OpenKitCodecLibrary);
}

const KitVorbisFileFunctions* KitVorbisFile()
{
    static KitLibrary::Lazy<KitVorbisFileFunctions>* library = new KitLibrary::Lazy<KitVorbisFileFunctions>;
    return KitLibrary::OpenOnce<KitVorbisFileFunctions>(*library, kKitVorbisFileLibraryName, OpenKitCodecLibrary);
}

const KitOpenMptFunctions* KitOpenMpt()
{
    static KitLibrary::Lazy<KitOpenMptFunctions>* library = new KitLibrary::Lazy<KitOpenMptFunctions>;
    return KitLibrary::OpenOnce<KitOpenMptFunctions>(*library, kKitOpenMptLibraryName, OpenKitCodecLibrary);
}

const KitVorbisFunctions* KitVorbis()
{
    static KitLibrary::Lazy<KitVorbisFunctions>* library = new KitLibrary::Lazy<KitVorbisFunctions>;
    return KitLibrary::OpenOnce<KitVorbisFunctions>(*library, kKitVorbisLibraryName, OpenKitCodecLibrary);
}

const KitOggFunctions* KitOgg()
{
    static KitLibrary::Lazy<KitOggFunctions>* library = new KitLibrary::Lazy<KitOggFunctions>;
    return KitLibrary::OpenOnce<KitOggFunctions>(*library, kKitOggLibraryName, OpenKitCodecLibrary);
}

const KitTheoraFunctions* KitTheora()
{
    static KitLibrary::Lazy<KitTheoraFunctions>* library = new KitLibrary::Lazy<KitTheoraFunctions>;
    return KitLibrary::OpenOnce<KitTheoraFunctions>(*library, kKitTheoraLibraryName, OpenKitCodecLibrary);
}
}  // namespace AudioKit
