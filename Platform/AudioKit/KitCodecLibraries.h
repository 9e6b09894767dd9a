#pragma once
// The decoders of MPEG sample data (libmpg123), Ogg Vorbis files (libvorbisfile), tracker modules
// (libopenmpt), Vorbis packets (libvorbis) and, for the movies of the audio layer, Ogg pages
// (libogg) and Theora video (libtheora) are opened with dlopen when a sound or movie first needs
// one rather than linked into the player: a game whose first frames decode none of them does not
// map them (and what they bring) or bind them at start. They are called only through these tables,
// whose entries carry the libraries' own names.
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <string>

namespace AudioKit
{
#define KIT_MPG123_FUNCTIONS(X) \
    X(mpg123_init)              \
    X(mpg123_new)               \
    X(mpg123_delete)            \
    X(mpg123_param)             \
    X(mpg123_format_none)       \
    X(mpg123_format)            \
    X(mpg123_open_feed)         \
    X(mpg123_feed)              \
    X(mpg123_read)
#define KIT_VORBISFILE_FUNCTIONS(X) \
    X(ov_open_callbacks)            \
    X(ov_info)                      \
    X(ov_read)                      \
    X(ov_clear)
#define KIT_OPENMPT_FUNCTIONS(X)                   \
    X(openmpt_probe_file_header)                   \
    X(openmpt_log_func_silent)                     \
    X(openmpt_error_func_ignore)                   \
    X(openmpt_module_create_from_memory2)          \
    X(openmpt_module_get_metadata)                 \
    X(openmpt_free_string)                         \
    X(openmpt_module_get_duration_seconds)         \
    X(openmpt_module_read_interleaved_float_stereo) \
    X(openmpt_module_destroy)

#define KIT_VORBIS_FUNCTIONS(X) \
    X(vorbis_info_init)         \
    X(vorbis_info_clear)        \
    X(vorbis_comment_init)      \
    X(vorbis_comment_clear)     \
    X(vorbis_synthesis_headerin) \
    X(vorbis_synthesis_init)    \
    X(vorbis_synthesis_restart) \
    X(vorbis_dsp_clear)         \
    X(vorbis_block_init)        \
    X(vorbis_block_clear)       \
    X(vorbis_packet_blocksize)  \
    X(vorbis_synthesis)         \
    X(vorbis_synthesis_blockin) \
    X(vorbis_synthesis_pcmout)  \
    X(vorbis_synthesis_read)
#define KIT_OGG_FUNCTIONS(X)  \
    X(ogg_sync_init)          \
    X(ogg_sync_clear)         \
    X(ogg_sync_reset)         \
    X(ogg_sync_buffer)        \
    X(ogg_sync_wrote)         \
    X(ogg_sync_pageout)       \
    X(ogg_page_bos)           \
    X(ogg_page_serialno)      \
    X(ogg_stream_init)        \
    X(ogg_stream_clear)       \
    X(ogg_stream_pagein)      \
    X(ogg_stream_packetout)
#define KIT_THEORA_FUNCTIONS(X) \
    X(theora_info_init)         \
    X(theora_info_clear)        \
    X(theora_comment_init)      \
    X(theora_comment_clear)     \
    X(theora_comment_query)     \
    X(theora_decode_header)     \
    X(theora_decode_init)       \
    X(theora_decode_packetin)   \
    X(theora_decode_YUVout)     \
    X(theora_granule_time)      \
    X(theora_clear)

// A header may name a function by a macro (mpg123_param is mpg123_param2): the field and the
// name looked up are both the function's real name.
#define KIT_CODEC_FIELD(function) decltype(&::function) function;
struct KitMpg123Functions
{
    KIT_MPG123_FUNCTIONS(KIT_CODEC_FIELD)
};
struct KitVorbisFileFunctions
{
    KIT_VORBISFILE_FUNCTIONS(KIT_CODEC_FIELD)
};
struct KitOpenMptFunctions
{
    KIT_OPENMPT_FUNCTIONS(KIT_CODEC_FIELD)
};
struct KitVorbisFunctions
{
    KIT_VORBIS_FUNCTIONS(KIT_CODEC_FIELD)
};
struct KitOggFunctions
{
    KIT_OGG_FUNCTIONS(KIT_CODEC_FIELD)
};
struct KitTheoraFunctions
{
    KIT_THEORA_FUNCTIONS(KIT_CODEC_FIELD)
};
#undef KIT_CODEC_FIELD

// The libraries' run-time names.
extern const char kKitMpg123LibraryName[];
extern const char kKitVorbisFileLibraryName[];
extern const char kKitOpenMptLibraryName[];
extern const char kKitVorbisLibraryName[];
extern const char kKitOggLibraryName[];
extern const char kKitTheoraLibraryName[];

// Open the named library and fill every entry; false with the loader's reason in `error` (the
// table untouched) when it cannot. The library stays mapped.
bool OpenKitCodecLibrary(const char* name, KitMpg123Functions& functions, std::string& error);
bool OpenKitCodecLibrary(const char* name, KitVorbisFileFunctions& functions, std::string& error);
bool OpenKitCodecLibrary(const char* name, KitOpenMptFunctions& functions, std::string& error);
bool OpenKitCodecLibrary(const char* name, KitVorbisFunctions& functions, std::string& error);
bool OpenKitCodecLibrary(const char* name, KitOggFunctions& functions, std::string& error);
bool OpenKitCodecLibrary(const char* name, KitTheoraFunctions& functions, std::string& error);

// The tables, opening the library on the first call. Null when it cannot be opened (said once on
// the standard error: "Unable to load <library>: <reason>"); the sounds and movies that need it
// then fail to decode as damaged data does. Thread-safe.
const KitMpg123Functions* KitMpg123();
const KitVorbisFileFunctions* KitVorbisFile();
const KitOpenMptFunctions* KitOpenMpt();
const KitVorbisFunctions* KitVorbis();
const KitOggFunctions* KitOgg();
const KitTheoraFunctions* KitTheora();
}  // namespace AudioKit
