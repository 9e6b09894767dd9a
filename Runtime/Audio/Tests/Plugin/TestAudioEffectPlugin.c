/* A native audio plug-in for the plug-in effect tests: one gain effect ("TestGain", parameter
   "Gain", default 0.5) and one spatializer definition, described with the plug-in's own copy of
   the shared records, whose offsets are checked here with offsetof. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct State
{
    int32_t structsize;
    uint32_t samplerate;
    uint64_t currdsptick;
    uint64_t prevdsptick;
    float* sidechainbuffer;
    void* effectdata;
    uint32_t flags;
    uint32_t padding;
    void* hostinfo;
    void* spatializerdata;
    uint32_t dspbufferlength;
    uint32_t hostapiversion;
} State;
_Static_assert(offsetof(State, sidechainbuffer) == 24 && offsetof(State, effectdata) == 32 && offsetof(State, flags) == 40 &&
                   offsetof(State, hostinfo) == 48 && offsetof(State, spatializerdata) == 56 && offsetof(State, dspbufferlength) == 64 &&
                   offsetof(State, hostapiversion) == 68,
               "state layout");

typedef struct Parameter
{
    char name[16];
    char unit[16];
    const char* description;
    float min, max, defaultval;
    uint8_t reserved[12];
} Parameter;
_Static_assert(sizeof(Parameter) == 64 && offsetof(Parameter, description) == 32 && offsetof(Parameter, defaultval) == 48, "parameter layout");

typedef int32_t (*Callback)(State*);
typedef struct Definition
{
    uint32_t reserved[5];
    uint32_t paramdefcount;
    uint32_t flags;
    uint32_t padding;
    char name[32];
    Callback create, release, reset;
    int32_t (*process)(State*, float*, float*, unsigned, int, int);
    int32_t (*setposition)(State*, unsigned);
    Parameter* paramdefs;
    int32_t (*setfloatparameter)(State*, int, float);
    int32_t (*getfloatparameter)(State*, int, float*, char*);
    void* more;
} Definition;
_Static_assert(sizeof(Definition) == 136 && offsetof(Definition, paramdefcount) == 20 && offsetof(Definition, flags) == 24 &&
                   offsetof(Definition, name) == 32 && offsetof(Definition, create) == 64 && offsetof(Definition, process) == 88 &&
                   offsetof(Definition, paramdefs) == 104 && offsetof(Definition, getfloatparameter) == 120,
               "definition layout");

/* Gains by state (a test makes a few units at most). */
static State* gStates[16];
static float gGains[16];
static int gCreates, gReleases;

static int Slot(State* state)
{
    for (int i = 0; i < 16; ++i)
        if (gStates[i] == state)
            return i;
    return -1;
}

static int32_t Create(State* state)
{
    for (int i = 0; i < 16; ++i)
        if (!gStates[i])
        {
            gStates[i] = state;
            gGains[i] = 0.5f;
            ++gCreates;
            return 0;
        }
    return 1;
}
static int32_t Release(State* state)
{
    const int slot = Slot(state);
    if (slot >= 0)
        gStates[slot] = NULL;
    ++gReleases;
    return 0;
}
static int32_t Process(State* state, float* in, float* out, unsigned frames, int inChannels, int outChannels)
{
    (void)outChannels;
    const int slot = Slot(state);
    const float gain = slot >= 0 ? gGains[slot] : 1.0f;
    for (unsigned i = 0; i < frames * (unsigned)inChannels; ++i)
        out[i] = in[i] * gain;
    return 0;
}
static int32_t SetFloat(State* state, int index, float value)
{
    const int slot = Slot(state);
    if (index != 0 || slot < 0)
        return 1;
    gGains[slot] = value;
    return 0;
}
static int32_t GetFloat(State* state, int index, float* value, char* text)
{
    const int slot = Slot(state);
    if (index != 0 || slot < 0)
        return 1;
    if (value)
        *value = gGains[slot];
    if (text)
        strcpy(text, "gain");
    return 0;
}

static Parameter gGainParameter = {"Gain", "x", "Output level", 0.0f, 2.0f, 0.5f, {0}};
static Definition gGain, gSpatializer;
static Definition* gDefinitions[2];

EXPORT int QorvaGetAudioEffectDefinitions(void*** definitions)
{
    memset(&gGain, 0, sizeof(gGain));
    strcpy(gGain.name, "TestGain");
    gGain.paramdefcount = 1;
    gGain.paramdefs = &gGainParameter;
    gGain.create = Create;
    gGain.release = Release;
    gGain.process = Process;
    gGain.setfloatparameter = SetFloat;
    gGain.getfloatparameter = GetFloat;
    memset(&gSpatializer, 0, sizeof(gSpatializer));
    strcpy(gSpatializer.name, "TestSpatializer");
    gSpatializer.flags = 2;
    gDefinitions[0] = &gGain;
    gDefinitions[1] = &gSpatializer;
    *definitions = (void**)gDefinitions;
    return 2;
}

EXPORT int TestAudioPluginCreates(void) { return gCreates; }
EXPORT int TestAudioPluginReleases(void) { return gReleases; }
