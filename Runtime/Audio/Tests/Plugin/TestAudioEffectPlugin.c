/* A native audio plug-in for the plug-in effect tests: one gain effect ("TestGain", parameter
   "Gain", default 0.5), a spatializer ("TestSpatializer") and a spatializer whose units cannot be
   made ("TestSpatializerBroken"), described with the plug-in's own copy of the shared records,
   whose offsets are checked here with offsetof.

   The spatializer's formula: the input's frames are folded to one channel at constant power,
   m = sign(l + r) x sqrt(l^2 + r^2), and placed by the source's position in the listener's space,
   x = (listener matrix x source matrix's translation).x: pan = clamp(x / 4, -1, 1), left =
   Gain x m x (1 - pan) / 2, right = Gain x m x (1 + pan) / 2 ("Gain" default 1). Its distance
   callback answers "Attenuation" when that is 0 or more, else fails (default -1). */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Keeps a function visible in the library's symbol table, where the host and the tests look it up
   by name. */
#define EXPORT __attribute__((visibility("default")))

/* Used only through pointers the host supplies, never allocated here. With 8-byte pointers it
   covers 72 bytes, and its field order is a binary contract. */
typedef struct State
{
    int32_t structsize;
    uint32_t samplerate;
    uint64_t currdsptick;
    uint64_t prevdsptick;
    float* sidechainbuffer;
    void* effectdata;
    uint32_t flags;
    /* Fills bytes 44 to 47 explicitly, so that the next pointer sits at 48. */
    uint32_t padding;
    void* hostinfo;
    void* spatializerdata;
    uint32_t dspbufferlength;
    uint32_t hostapiversion;
} State;

/* Two matrices of 64 bytes, four floats up to byte 144, then the callback: 152 bytes in all. The
   host fills it, except that SpatialCreate writes the callback. */
typedef struct SpatializerData
{
    /* Both matrices are column-major: elements 12 to 14 hold the translation, on which
       SpatialProcess relies. */
    float listenermatrix[16];
    float sourcematrix[16];
    float spatialblend, reverbzonemix, spread, stereopan;
    int32_t (*distanceattenuationcallback)(State*, float, float, float*);
} SpatializerData;
/* A moved field or another pointer size stops the build here, instead of making the plug-in read
   wrong bytes at run time. */
_Static_assert(sizeof(SpatializerData) == 152 && offsetof(SpatializerData, spatialblend) == 128 &&
                   offsetof(SpatializerData, distanceattenuationcallback) == 144,
               "spatializer layout");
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
    /* Brings the record from 52 to 64 bytes, the step from one entry of a parameter array to the
       next. */
    uint8_t reserved[12];
} Parameter;
_Static_assert(sizeof(Parameter) == 64 && offsetof(Parameter, description) == 32 && offsetof(Parameter, defaultval) == 48, "parameter layout");

typedef int32_t (*Callback)(State*);
/* What the host reads to learn about an effect. The entry point zeroes each record before filling
   it, so callbacks that aren't set are null. */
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
/* An entry means something only while the same slot of gStates is taken. */
static float gGains[16];
/* Running totals that are never reset; successful creations and all release calls of the gain
   effect. */
static int gCreates, gReleases;

/* The slot of a unit in a table of 16 (a free one for null), or -1. */
static int Find(State* const* states, const State* state)
{
    /* Compares addresses without reading through them, so asking about a unit already released is
       harmless and gives -1. */
    for (int i = 0; i < 16; ++i)
        if (states[i] == state)
            return i;
    return -1;
}
static int Slot(State* state) { return Find(gStates, state); }

/* A result other than 0 means failure: with 16 units alive, the next one is refused and nothing
   changes. */
static int32_t Create(State* state)
{
    const int slot = Find(gStates, NULL);
    if (slot < 0)
        return 1;
    gStates[slot] = state;
    /* Set anew each time, because the slot may still hold an earlier unit's gain. */
    gGains[slot] = 0.5f;
    ++gCreates;
    return 0;
}
/* Frees the slot for reuse; the count rises even for a state that has none. */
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
    /* A unit without a slot passes its input through unchanged. */
    const float gain = slot >= 0 ? gGains[slot] : 1.0f;
    /* Samples are interleaved, so 1024 frames of 2 channels make 2048 products; the input's
       channel count alone sets the length. */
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
    /* Either output may be null and is then skipped; the text needs room for five bytes. */
    if (value)
        *value = gGains[slot];
    if (text)
        strcpy(text, "gain");
    return 0;
}

/* The spatializer's units: "Gain" and "Attenuation" by state, and how often each ran. */
static State* gSpatialStates[16];
/* Column 0 is the gain and column 1 the attenuation, in the order of gSpatialParameterRecords,
   because the host's index is used directly. */
static float gSpatialParameters[16][2];
static int gSpatialProcesses[16];
static int gSpatialCreates;

static int SpatialSlot(State* state) { return Find(gSpatialStates, state); }
/* A failure leaves the result untouched. A value of 0.25 is answered at every distance, and a
   state already released fails for want of a slot. */
static int32_t SpatialAttenuation(State* state, float distance, float attenuation, float* result)
{
    (void)distance;
    (void)attenuation;
    const int slot = SpatialSlot(state);
    if (slot < 0 || gSpatialParameters[slot][1] < 0.0f)
        return 1;
    *result = gSpatialParameters[slot][1];
    return 0;
}
static int32_t SpatialCreate(State* state)
{
    SpatializerData* data = (SpatializerData*)state->spatializerdata;
    const int slot = Find(gSpatialStates, NULL);
    /* The host must have attached the spatializer data before this call; refusing comes before any
       table is changed. */
    if (!data || slot < 0)
        return 1;
    gSpatialStates[slot] = state;
    gSpatialParameters[slot][0] = 1.0f;
    gSpatialParameters[slot][1] = -1.0f;
    gSpatialProcesses[slot] = 0;
    /* Written into the host's own record, which is how the host reaches the callback. */
    data->distanceattenuationcallback = SpatialAttenuation;
    ++gSpatialCreates;
    return 0;
}
static int32_t SpatialRelease(State* state)
{
    const int slot = SpatialSlot(state);
    if (slot >= 0)
        gSpatialStates[slot] = NULL;
    return 0;
}
static int32_t SpatialProcess(State* state, float* in, float* out, unsigned frames, int inChannels, int outChannels)
{
    const int slot = SpatialSlot(state);
    const SpatializerData* data = (const SpatializerData*)state->spatializerdata;
    /* Only stereo to stereo is handled; a refused call writes no output and isn't counted. */
    if (slot < 0 || !data || inChannels != 2 || outChannels != 2)
        return 1;
    ++gSpatialProcesses[slot];
    const float* l = data->listenermatrix;
    const float* t = data->sourcematrix + 12;
    /* The first row of the listener matrix times the source's position. With an identity listener
       and a source at x = 2, pan is 0.5, so left gets a quarter of m and right three quarters. */
    const float x = l[0] * t[0] + l[4] * t[1] + l[8] * t[2] + l[12];
    float pan = x / 4.0f;
    pan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
    const float gain = gSpatialParameters[slot][0];
    for (unsigned i = 0; i < frames; ++i)
    {
        /* Both inputs are read before either output is written, so the two buffers may be the same
           one. */
        const float a = in[2 * i], b = in[2 * i + 1];
        /* The root loses the sign, so the sum's is put back: -0.3 and -0.4 give -0.5. A sum of
           zero counts as positive, so 0.5 and -0.5 give about 0.707. */
        const float m = (a + b < 0.0f ? -1.0f : 1.0f) * sqrtf(a * a + b * b);
        out[2 * i] = gain * m * (1.0f - pan) * 0.5f;
        out[2 * i + 1] = gain * m * (1.0f + pan) * 0.5f;
    }
    return 0;
}
static int32_t SpatialSetFloat(State* state, int index, float value)
{
    const int slot = SpatialSlot(state);
    if (index < 0 || index > 1 || slot < 0)
        return 1;
    gSpatialParameters[slot][index] = value;
    return 0;
}
static int32_t SpatialGetFloat(State* state, int index, float* value, char* text)
{
    const int slot = SpatialSlot(state);
    if (index < 0 || index > 1 || slot < 0)
        return 1;
    if (value)
        *value = gSpatialParameters[slot][index];
    if (text)
        text[0] = 0;
    return 0;
}
/* Serves as a create callback that fails each time, touching no table or counter. */
static int32_t Refuse(State* state)
{
    (void)state;
    return 1;
}

/* The default must match what Create stores: the host reads it here, but a new unit starts from
   the table. */
static Parameter gGainParameter = {"Gain", "x", "Output level", 0.0f, 2.0f, 0.5f, {0}};
/* Order and defaults must match the columns and starting values that SpatialCreate sets. */
static Parameter gSpatialParameterRecords[2] = {{"Gain", "x", "Output level", 0.0f, 4.0f, 1.0f, {0}},
                                                {"Attenuation", "x", "Distance law's answer (below 0: none)", -1.0f, 1.0f, -1.0f, {0}}};
/* Static storage, because the caller keeps pointers to these after the entry point returns. */
static Definition gGain, gSpatializer, gBroken;
static Definition* gDefinitions[3];

/* Each call rebuilds the same records at the same addresses, so asking repeatedly gives equal
   answers. */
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
    gSpatializer.paramdefcount = 2;
    gSpatializer.paramdefs = gSpatialParameterRecords;
    gSpatializer.create = SpatialCreate;
    gSpatializer.release = SpatialRelease;
    gSpatializer.process = SpatialProcess;
    gSpatializer.setfloatparameter = SpatialSetFloat;
    gSpatializer.getfloatparameter = SpatialGetFloat;
    memset(&gBroken, 0, sizeof(gBroken));
    strcpy(gBroken.name, "TestSpatializerBroken");
    gBroken.flags = 2;
    /* The sole callback set: with creation refused, there is no unit to process or release. */
    gBroken.create = Refuse;
    gDefinitions[0] = &gGain;
    gDefinitions[1] = &gSpatializer;
    gDefinitions[2] = &gBroken;
    *definitions = (void**)gDefinitions;
    /* Must equal the number of entries filled in gDefinitions. */
    return 3;
}

/* How many spatializer units were made, and how often the unit of a source's data ran (-1: none). */
EXPORT int TestSpatializerCreates(void) { return gSpatialCreates; }
EXPORT int TestSpatializerProcesses(const void* spatializerData)
{
    /* Matches by the data's address, as a caller holds that and not the state. Free slots are
       skipped before being read through, and a released unit is no longer found. */
    for (int i = 0; i < 16; ++i)
        if (gSpatialStates[i] && gSpatialStates[i]->spatializerdata == spatializerData)
            return gSpatialProcesses[i];
    return -1;
}

/* Covers the gain effect alone; spatializer units have their own counter. */
EXPORT int TestAudioPluginCreates(void) { return gCreates; }
EXPORT int TestAudioPluginReleases(void) { return gReleases; }
