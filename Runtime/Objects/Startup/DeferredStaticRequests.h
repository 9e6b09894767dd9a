#pragma once
// Values that static initialisation cannot complete: shader property names (the name table does
// not exist yet) and shared vertex formats (no graphics device yet). Static initialisers record
// requests here; the graphics layer completes them when its service exists, through the functions
// it hands in (this layer cannot reach it directly).

#include <cstdint>

enum
{
    kMaxPendingPropertyNames = 500,
    kMaxVertexFormatRequests = 20,
    kEngineStaticPropertyNameRequestCount = 165,
    kEngineStaticPropertyNameCount = 130,
    kEngineStaticVertexFormatCount = 14
};

// ---- Shader property names ----
// A property-name variable is one index, -1 until interned.
typedef void (*PropertyNameInternFunction)(int* index, const char* name);

// Appends the variable and its text (a string constant that outlives the request); the variable
// stays -1. A request beyond the list's capacity is refused with an error.
bool RecordPendingPropertyName(int* index, const char* name);
uint32_t GetPendingPropertyNameCount();
// Interns every pending entry in recording order and empties the list.
void CompletePendingPropertyNames(PropertyNameInternFunction intern);

// The engine's own static property-name variables, recorded during static initialisation: the 130
// names in order of first appearance, then the repeated requests.
const char* GetEngineStaticPropertyNameText(int request);
const int& GetEngineStaticPropertyName(int request);

// ---- Vertex formats ----
// A shared vertex format for a channel mask (bit n = vertex channel n); null until resolved.
struct VertexFormatRequest
{
    uint32_t channelMask;
    const void* format;
};

// Stores the mask, clears the format and appends the request (at most 20; more are refused with
// an error).
bool RegisterVertexFormatRequest(VertexFormatRequest& request, uint32_t channelMask);
uint32_t GetVertexFormatRequestCount();

// The graphics layer's lookup of the shared format of a mask.
typedef const void* (*VertexFormatResolveFunction)(uint32_t channelMask);
void SetVertexFormatResolver(VertexFormatResolveFunction resolve);
// Once the device exists: every request, in registration order, receives its format. Without a
// resolver nothing changes.
void ResolveStaticVertexFormats();

const VertexFormatRequest& GetEngineStaticVertexFormat(int request);
