#pragma once
// The audio kit: the sound system under the engine's audio code. A system object owns an output
// (an SDL2 device, a no-sound clock or a non-real-time WAV writer), a tree of channel groups with
// DSP chains, the sounds it created and the channels playing them. Mixing is in float at the
// software-format rate, one DSP block at a time: on the mixer thread for real-time outputs, inside
// `update` for the WAV writer. Every call returns a kit result (0 = success).
//
// The objects are interfaces, so that tests can wrap them (a recording decorator that injects
// results); `System_Create` makes the kit's own implementation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace AudioKit
{
typedef int FMOD_RESULT;
enum : int
{
    FMOD_OK = 0,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_FLOAT = 35,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_INVALID_POSITION = 38,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_MEMORY_CANTPOINT = 44,
    FMOD_ERR_NEEDS3D = 50,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_FORMAT = 59,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_SUBSOUNDS = 77,
    FMOD_ERR_UNINITIALIZED = 79,
    FMOD_ERR_UNSUPPORTED = 80,
    // The kit's own: memory routing asked for after a system exists.
    FMOD_ERR_INITIALIZED_LATE = 96,
    // The kit's own: a setting that only applies before init, or a second init.
    FMOD_ERR_INITIALIZED = 97,
};
// The kit's description of a result ("Unknown error." for codes it does not list).
const char* FMOD_ErrorString(FMOD_RESULT result);

typedef unsigned int FMOD_MODE;
enum : unsigned int
{
    FMOD_DEFAULT = 0x0,
    FMOD_LOOP_OFF = 0x1,
    FMOD_LOOP_NORMAL = 0x2,
    FMOD_LOOP_BIDI = 0x4,
    FMOD_2D = 0x8,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20,
    FMOD_SOFTWARE = 0x40,
    FMOD_CREATESTREAM = 0x80,
    FMOD_CREATESAMPLE = 0x100,
    FMOD_CREATECOMPRESSEDSAMPLE = 0x200,
    FMOD_OPENUSER = 0x400,
    FMOD_OPENMEMORY = 0x800,
    FMOD_OPENRAW = 0x1000,
    FMOD_OPENONLY = 0x2000,
    FMOD_ACCURATETIME = 0x4000,
    FMOD_MPEGSEARCH = 0x8000,
    FMOD_NONBLOCKING = 0x10000,
    FMOD_IGNORETAGS = 0x2000000,
};

enum FMOD_SOUND_FORMAT
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
    FMOD_SOUND_FORMAT_IMAADPCM = 7,
    FMOD_SOUND_FORMAT_MPEG = 11,
};
enum FMOD_SOUND_TYPE
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_FSB = 8,
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_USER = 19,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};
typedef unsigned int FMOD_TIMEUNIT;
enum : unsigned int
{
    FMOD_TIMEUNIT_MS = 1,
    FMOD_TIMEUNIT_PCM = 2,
    FMOD_TIMEUNIT_PCMBYTES = 4,
};
enum FMOD_OPENSTATE
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};
enum FMOD_DELAYTYPE
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX = 4,
};
enum FMOD_CHANNEL_CALLBACKTYPE
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
    FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE = 1,
    FMOD_CHANNEL_CALLBACKTYPE_SYNCPOINT = 2,
};
enum FMOD_SYSTEM_CALLBACKTYPE
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELOST = 1,
    FMOD_SYSTEM_CALLBACKTYPE_MEMORYALLOCATIONFAILED = 2,
    FMOD_SYSTEM_CALLBACKTYPE_THREADCREATED = 3,
    FMOD_SYSTEM_CALLBACKTYPE_THREADDESTROYED = 4,
};
enum FMOD_OUTPUTTYPE
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_UNKNOWN = 1,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_WAVWRITER_NRT = 5,
    FMOD_OUTPUTTYPE_SDL = 6,
};
enum FMOD_SPEAKERMODE
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_SRS5_1_MATRIX = 7,
    FMOD_SPEAKERMODE_MAX = 8,
};
// Built-in effect types of createDSPByType.
enum FMOD_DSP_TYPE
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1,
    FMOD_DSP_TYPE_LOWPASS = 3,
    FMOD_DSP_TYPE_HIGHPASS = 5,
    FMOD_DSP_TYPE_ECHO = 6,
    FMOD_DSP_TYPE_DISTORTION = 8,
    FMOD_DSP_TYPE_CHORUS = 12,
    FMOD_DSP_TYPE_SFXREVERB = 17,
    FMOD_DSP_TYPE_FORCEINT = 65536,
};
// Windows of the spectrum query.
enum FMOD_DSP_FFT_WINDOW
{
    FMOD_DSP_FFT_WINDOW_RECT = 0,
    FMOD_DSP_FFT_WINDOW_TRIANGLE = 1,
    FMOD_DSP_FFT_WINDOW_HAMMING = 2,
    FMOD_DSP_FFT_WINDOW_HANNING = 3,
    FMOD_DSP_FFT_WINDOW_BLACKMAN = 4,
    FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS = 5,
    FMOD_DSP_FFT_WINDOW_MAX = 6,
};
enum FMOD_DSP_RESAMPLER
{
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1,
};
enum FMOD_MEMORY_TYPE : unsigned int
{
    FMOD_MEMORY_NORMAL = 0x0,
    FMOD_MEMORY_STREAM_FILE = 0x1,
    FMOD_MEMORY_STREAM_DECODE = 0x2,
    FMOD_MEMORY_SAMPLEDATA = 0x4,
    FMOD_MEMORY_DSP_OUTPUTBUFFER = 0x8,
    FMOD_MEMORY_ALL = 0xFFFFFFFF,
};
// The most samples a wave query returns (and the frames a group's history holds).
const int kMaxWaveDataValues = 16384;
// The free channel index of playSound.
const int FMOD_CHANNEL_FREE = -1;
// Driver capability bits of getDriverCaps.
enum : unsigned int
{
    FMOD_CAPS_NONE = 0,
    FMOD_CAPS_OUTPUT_MULTICHANNEL = 0x2,
    // The sample formats a recording driver offers (getRecordDriverCaps).
    FMOD_CAPS_OUTPUT_FORMAT_PCM8 = 0x8,
    FMOD_CAPS_OUTPUT_FORMAT_PCM16 = 0x10,
    FMOD_CAPS_OUTPUT_FORMAT_PCM24 = 0x20,
    FMOD_CAPS_OUTPUT_FORMAT_PCM32 = 0x40,
    FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x80,
};

struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
struct FMOD_VECTOR
{
    float x, y, z;
};
// A reverb's properties (80 bytes): levels in mB, times in seconds, references in Hz, diffusion
// and density in percent.
struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned int Flags;
};
static_assert(sizeof(FMOD_REVERB_PROPERTIES) == 80, "reverb properties are 80 bytes");
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    void* ConnectionPoint;
};

class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2);
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2);
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(Channel* channel, float distance);
typedef FMOD_RESULT (*FMOD_SOUND_PCMREADCALLBACK)(Sound* sound, void* data, unsigned int datalen);
typedef FMOD_RESULT (*FMOD_SOUND_PCMSETPOSCALLBACK)(Sound* sound, int subsound, unsigned int position, FMOD_TIMEUNIT postype);
typedef FMOD_RESULT (*FMOD_SOUND_NONBLOCKCALLBACK)(Sound* sound, FMOD_RESULT result);
typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type, const char* sourcestr);

// What a DSP's callbacks receive: the unit and its plug-in data.
struct FMOD_DSP_STATE
{
    DSP* instance;
    void* plugindata;
};
typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length,
                                            int inchannels, int outchannels);
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* state, unsigned int position);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};
struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels;  // 0: the unit takes the channel count of its input
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    void* userdata;
};

// Extra information for createSound; cbsize is the record size (216).
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length;
    unsigned int fileoffset;
    int numchannels;
    int defaultfrequency;
    FMOD_SOUND_FORMAT format;
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;
    int* inclusionlist;
    int inclusionlistnum;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    FMOD_SOUND_NONBLOCKCALLBACK nonblockcallback;
    const char* dlsname;
    const char* encryptionkey;
    int maxpolyphony;
    void* userdata;
    FMOD_SOUND_TYPE suggestedsoundtype;
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    // The kit's own: file offset and length of 64 bits, used instead of the two above when not 0.
    uint64_t fileoffset64;
    uint64_t length64;
    char reserved[216 - 168];
};
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 216, "creation info is 216 bytes");


class Sound
{
public:
    virtual ~Sound() {}
    virtual FMOD_RESULT release() = 0;
    virtual FMOD_RESULT getSystemObject(System** system) = 0;
    virtual FMOD_RESULT lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2) = 0;
    virtual FMOD_RESULT unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2) = 0;
    virtual FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority) = 0;
    virtual FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype) = 0;
    virtual FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits) = 0;
    virtual FMOD_RESULT getNumSubSounds(int* numsubsounds) = 0;
    virtual FMOD_RESULT getSubSound(int index, Sound** subsound) = 0;
    virtual FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy) = 0;
    virtual FMOD_RESULT getMode(FMOD_MODE* mode) = 0;
    virtual FMOD_RESULT setMode(FMOD_MODE mode) = 0;
    virtual FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype) = 0;
    virtual FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype) = 0;
    // A sync point fires the channel callback (type 2, data1 = the point's index) when playback crosses it.
    virtual FMOD_RESULT addSyncPoint(unsigned int offset, FMOD_TIMEUNIT offsettype, const char* name, int* index) = 0;
    virtual FMOD_RESULT getNumSyncPoints(int* numsyncpoints) = 0;
    virtual FMOD_RESULT setUserData(void* userdata) = 0;
    virtual FMOD_RESULT getUserData(void** userdata) = 0;
};

class Channel
{
public:
    virtual ~Channel() {}
    virtual FMOD_RESULT stop() = 0;
    virtual FMOD_RESULT setPaused(bool paused) = 0;
    virtual FMOD_RESULT getPaused(bool* paused) = 0;
    virtual FMOD_RESULT setVolume(float volume) = 0;
    virtual FMOD_RESULT getVolume(float* volume) = 0;
    virtual FMOD_RESULT setFrequency(float frequency) = 0;
    virtual FMOD_RESULT getFrequency(float* frequency) = 0;
    virtual FMOD_RESULT setPan(float pan) = 0;
    virtual FMOD_RESULT setMute(bool mute) = 0;
    virtual FMOD_RESULT getMute(bool* mute) = 0;
    virtual FMOD_RESULT setPriority(int priority) = 0;
    virtual FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo) = 0;
    virtual FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo) = 0;
    virtual FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop) = 0;
    virtual FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop) = 0;
    virtual FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup) = 0;
    virtual FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup) = 0;
    virtual FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback) = 0;
    virtual FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel) = 0;
    virtual FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel) = 0;
    virtual FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance) = 0;
    virtual FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume) = 0;
    virtual FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation) = 0;
    virtual FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation) = 0;
    virtual FMOD_RESULT set3DDopplerLevel(float level) = 0;
    virtual FMOD_RESULT set3DPanLevel(float level) = 0;
    virtual FMOD_RESULT set3DSpread(float angle) = 0;
    virtual FMOD_RESULT isPlaying(bool* isplaying) = 0;
    virtual FMOD_RESULT isVirtual(bool* isvirtual) = 0;
    virtual FMOD_RESULT getAudibility(float* audibility) = 0;
    virtual FMOD_RESULT getCurrentSound(Sound** sound) = 0;
    virtual FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype) = 0;
    virtual FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype) = 0;
    virtual FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection) = 0;
    virtual FMOD_RESULT setMode(FMOD_MODE mode) = 0;
    virtual FMOD_RESULT getMode(FMOD_MODE* mode) = 0;
    virtual FMOD_RESULT setUserData(void* userdata) = 0;
    virtual FMOD_RESULT getUserData(void** userdata) = 0;
};

class ChannelGroup
{
public:
    virtual ~ChannelGroup() {}
    virtual FMOD_RESULT release() = 0;
    virtual FMOD_RESULT setVolume(float volume) = 0;
    virtual FMOD_RESULT getVolume(float* volume) = 0;
    virtual FMOD_RESULT setPitch(float pitch) = 0;
    virtual FMOD_RESULT getPitch(float* pitch) = 0;
    virtual FMOD_RESULT setPaused(bool paused) = 0;
    virtual FMOD_RESULT getPaused(bool* paused) = 0;
    virtual FMOD_RESULT setMute(bool mute) = 0;
    virtual FMOD_RESULT getMute(bool* mute) = 0;
    virtual FMOD_RESULT stop() = 0;
    virtual FMOD_RESULT addGroup(ChannelGroup* group) = 0;
    virtual FMOD_RESULT getNumGroups(int* numgroups) = 0;
    virtual FMOD_RESULT getGroup(int index, ChannelGroup** group) = 0;
    virtual FMOD_RESULT getParentGroup(ChannelGroup** group) = 0;
    // The group's own unit: channels and subgroups mix into it.
    virtual FMOD_RESULT getDSPHead(DSP** dsp) = 0;
    // Appends the unit at the output end of the group's chain.
    virtual FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection) = 0;
    virtual FMOD_RESULT getName(char* name, int namelen) = 0;
    virtual FMOD_RESULT getNumChannels(int* numchannels) = 0;
    // Channel `index` of the group's own channels (in the order getNumChannels counts them).
    virtual FMOD_RESULT getChannel(int index, Channel** channel) = 0;
    // The audio mixer's volume of the group (linear): recorded only, the mixer's own fader units
    // apply it, so that it is not applied twice.
    virtual FMOD_RESULT setMixVolume(float volume) = 0;
    virtual FMOD_RESULT getMixVolume(float* volume) = 0;
    // The group's latest output (what its own unit mixed) of one output channel, the oldest sample
    // first: at most 16,384 values; the group keeps its history from the first query on (before
    // that only the last block is known, the rest reads 0).
    virtual FMOD_RESULT getWaveData(float* wavearray, int numvalues, int channeloffset) = 0;
    // The magnitude spectrum of the latest 2 x numvalues samples of one output channel through a
    // window: numvalues bins from 0 to half the mixing rate, each 2 |X(k)| / (sum of the window),
    // so that a full-scale sine on a bin's frequency reads 1. numvalues is a power of two from 64 to 8,192.
    virtual FMOD_RESULT getSpectrum(float* spectrumarray, int numvalues, int channeloffset, FMOD_DSP_FFT_WINDOW windowtype) = 0;
    virtual FMOD_RESULT setUserData(void* userdata) = 0;
    virtual FMOD_RESULT getUserData(void** userdata) = 0;
};

class DSP
{
public:
    virtual ~DSP() {}
    virtual FMOD_RESULT release() = 0;
    virtual FMOD_RESULT getSystemObject(System** system) = 0;
    virtual FMOD_RESULT addInput(DSP* target, DSPConnection** connection) = 0;
    virtual FMOD_RESULT disconnectFrom(DSP* target) = 0;
    virtual FMOD_RESULT disconnectAll(bool inputs, bool outputs) = 0;
    virtual FMOD_RESULT remove() = 0;
    virtual FMOD_RESULT getNumInputs(int* numinputs) = 0;
    virtual FMOD_RESULT getNumOutputs(int* numoutputs) = 0;
    virtual FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection) = 0;
    virtual FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection) = 0;
    // An inactive unit produces silence and pulls nothing from its inputs.
    virtual FMOD_RESULT setActive(bool active) = 0;
    virtual FMOD_RESULT getActive(bool* active) = 0;
    // A bypassed unit passes its input through without running its read callback.
    virtual FMOD_RESULT setBypass(bool bypass) = 0;
    virtual FMOD_RESULT getBypass(bool* bypass) = 0;
    virtual FMOD_RESULT reset() = 0;
    virtual FMOD_RESULT setParameter(int index, float value) = 0;
    virtual FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen) = 0;
    virtual FMOD_RESULT getNumParameters(int* numparams) = 0;
    virtual FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight) = 0;
    virtual FMOD_RESULT setUserData(void* userdata) = 0;
    virtual FMOD_RESULT getUserData(void** userdata) = 0;
};

class DSPConnection
{
public:
    virtual ~DSPConnection() {}
    virtual FMOD_RESULT getInput(DSP** input) = 0;
    virtual FMOD_RESULT getOutput(DSP** output) = 0;
    virtual FMOD_RESULT setMix(float volume) = 0;
    virtual FMOD_RESULT getMix(float* volume) = 0;
};

class Reverb
{
public:
    virtual ~Reverb() {}
    virtual FMOD_RESULT release() = 0;
    virtual FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance) = 0;
    virtual FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance) = 0;
    virtual FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties) = 0;
    virtual FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties) = 0;
    virtual FMOD_RESULT setActive(bool active) = 0;
    virtual FMOD_RESULT getActive(bool* active) = 0;
};

class System
{
public:
    virtual ~System() {}
    virtual FMOD_RESULT release() = 0;
    virtual FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output) = 0;
    virtual FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output) = 0;
    virtual FMOD_RESULT getNumDrivers(int* numdrivers) = 0;
    virtual FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid) = 0;
    virtual FMOD_RESULT getDriverCaps(int id, unsigned int* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode) = 0;
    virtual FMOD_RESULT setDriver(int driver) = 0;
    virtual FMOD_RESULT getDriver(int* driver) = 0;
    virtual FMOD_RESULT setSoftwareChannels(int numsoftwarechannels) = 0;
    virtual FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels,
                                          FMOD_DSP_RESAMPLER resamplemethod) = 0;
    virtual FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels,
                                          FMOD_DSP_RESAMPLER* resamplemethod, int* bits) = 0;
    virtual FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers) = 0;
    virtual FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers) = 0;
    virtual FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                                      FMOD_FILE_SEEKCALLBACK userseek, int blockalign) = 0;
    virtual FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode) = 0;
    virtual FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode) = 0;
    virtual FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback) = 0;
    virtual FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback) = 0;
    virtual FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype) = 0;
    virtual FMOD_RESULT init(int maxchannels, unsigned int flags, void* extradriverdata) = 0;
    virtual FMOD_RESULT close() = 0;
    // Runs the 3D state of every channel, the callbacks that are due (channel end, sync points,
    // device changes) and, for the WAV writer, mixes one DSP block.
    virtual FMOD_RESULT update() = 0;
    virtual FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale) = 0;
    virtual FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                                const FMOD_VECTOR* forward, const FMOD_VECTOR* up) = 0;
    virtual FMOD_RESULT getVersion(unsigned int* version) = 0;
    virtual FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo) = 0;
    virtual FMOD_RESULT getChannelsPlaying(int* channels) = 0;
    virtual FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound) = 0;
    virtual FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound) = 0;
    virtual FMOD_RESULT createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp) = 0;
    virtual FMOD_RESULT createDSPByType(int type, DSP** dsp) = 0;
    virtual FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup) = 0;
    virtual FMOD_RESULT createReverb(Reverb** reverb) = 0;
    virtual FMOD_RESULT playSound(int channelid, Sound* sound, bool paused, Channel** channel) = 0;
    virtual FMOD_RESULT playDSP(int channelid, DSP* dsp, bool paused, Channel** channel) = 0;
    virtual FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup) = 0;
    virtual FMOD_RESULT lockDSP() = 0;
    virtual FMOD_RESULT unlockDSP() = 0;
    virtual FMOD_RESULT setUserData(void* userdata) = 0;
    virtual FMOD_RESULT getUserData(void** userdata) = 0;
    // Recording drivers: a recording writes one channel into a user sound made with its length,
    // wrapping when it loops, stopping when it is full.
    virtual FMOD_RESULT getRecordNumDrivers(int* numdrivers) = 0;
    virtual FMOD_RESULT getRecordDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid) = 0;
    virtual FMOD_RESULT getRecordDriverCaps(int id, unsigned int* caps, int* minfrequency, int* maxfrequency) = 0;
    virtual FMOD_RESULT recordStart(int id, Sound* sound, bool loop) = 0;
    virtual FMOD_RESULT recordStop(int id) = 0;
    virtual FMOD_RESULT getRecordPosition(int id, unsigned int* position) = 0;
    virtual FMOD_RESULT isRecording(int id, bool* recording) = 0;
};

FMOD_RESULT System_Create(System** system);
// Routes the kit's allocations; null callbacks go back to the C heap. Only before the first system exists.
FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
                              FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE memtypeflags);
FMOD_RESULT Debug_SetLevel(unsigned int level);

// The kit's version number.
const unsigned int kKitVersion = 0x00044400;

// The stand-in's output setting, read from the environment when a system is created:
// QORVA_AUDIO_OUTPUT "sdl" (default: SDL2's devices), "none" (no output driver at all) or "wav"
// (one driver, the non-real-time WAV writer, writing QORVA_AUDIO_WAV_FILE, default "qorva-audio.wav").
enum KitOutputSetting
{
    kKitOutputSDL,
    kKitOutputNone,
    kKitOutputWav,
};
KitOutputSetting GetKitOutputSetting();

// SDL2 is opened at run time, not linked: this starts opening it on a thread of its own (once, and
// only when the settings above send sound or recording to SDL), so that a player overlaps that work
// with its own start; the kit's first SDL call waits for the thread. Without it, the first SDL call
// opens the library itself.
void BeginOpeningSDLLibrary();

// The stand-in's recording drivers, read when a system first lists them: QORVA_AUDIO_RECORD "fake"
// (the default with the WAV writer: fake microphones that hear a 440 Hz sine at half scale and
// record as the mixer advances, named by QORVA_AUDIO_FAKE_MICROPHONES, comma-separated, default
// "Qorva Fake Microphone", 16-bit, 8 to 96 kHz), "sdl" (the default otherwise: SDL2's capture
// devices) or "none".
struct KitFakeRecordDriver
{
    std::string name;
    unsigned int caps;
    int minFrequency;
    int maxFrequency;
};
// Tests name the fake microphones themselves (null: from the environment); the list must outlive
// the systems that read it.
void SetKitFakeRecordDrivers(const std::vector<KitFakeRecordDriver>* drivers);
}  // namespace AudioKit
