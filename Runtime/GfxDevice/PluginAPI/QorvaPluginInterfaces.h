/* The interfaces that native plug-ins reach the engine through. Plain C so that a plug-in can be
   built by any compiler: a plug-in receives the registry in its "QorvaPluginLoad" entry and asks
   it for the interfaces it understands by their 128-bit identifiers. */
#ifndef QORVA_PLUGIN_INTERFACES_H
#define QORVA_PLUGIN_INTERFACES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PluginInterfaceID
{
    uint64_t high;
    uint64_t low;
} PluginInterfaceID;

typedef struct PluginInterfaceRegistry
{
    /* The interface registered under guid, or null. */
    void* (*GetInterface)(PluginInterfaceID guid);
    /* Registers an interface; an identifier already present keeps its first interface. */
    void (*RegisterInterface)(PluginInterfaceID guid, void* interfacePointer);
} PluginInterfaceRegistry;

/* Device events passed to device event callbacks and to "QorvaSetGraphicsDevice". */
#ifdef __cplusplus
enum QorvaGfxDeviceEventType : int
#else
enum QorvaGfxDeviceEventType
#endif
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
    kGfxDeviceEventBeforeReset = 2,
    kGfxDeviceEventAfterReset = 3
};

typedef void (*GfxDeviceEventCallback)(enum QorvaGfxDeviceEventType eventType);

typedef struct GraphicsPluginInterface
{
    int (*GetRenderer)(void);
    void (*RegisterDeviceEventCallback)(GfxDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(GfxDeviceEventCallback callback);
} GraphicsPluginInterface;

typedef struct D3D9PluginInterface
{
    void* (*GetDirect3D9)(void);
    void* (*GetDevice)(void);
} D3D9PluginInterface;

typedef struct D3D11PluginInterface
{
    void* (*GetDevice)(void);
} D3D11PluginInterface;

typedef struct D3D12PluginInterface
{
    void* (*GetDevice)(void);
    void* (*GetFrameFence)(void);
    uint64_t (*GetNextFrameFenceValue)(void);
    uint64_t (*ExecuteCommandList)(void* commandList, int stateCount, void* resourceStates);
} D3D12PluginInterface;

/* Identifiers of the engine's graphics interfaces. */
#define QORVA_GRAPHICS_INTERFACE_ID {0x51a0b3c2d4e5f607ULL, 0x8192a3b4c5d6e7f8ULL}
#define QORVA_D3D9_INTERFACE_ID {0x51a0b3c2d4e5f607ULL, 0x8192a3b4c5d6e709ULL}
#define QORVA_D3D11_INTERFACE_ID {0x51a0b3c2d4e5f607ULL, 0x8192a3b4c5d6e711ULL}
#define QORVA_D3D12_INTERFACE_ID {0x51a0b3c2d4e5f607ULL, 0x8192a3b4c5d6e712ULL}

/* Entries a plug-in library may export. */
typedef void (*QorvaPluginLoadFunc)(PluginInterfaceRegistry* registry);
typedef void (*QorvaPluginUnloadFunc)(void);
typedef void (*QorvaSetGraphicsDeviceFunc)(void* device, int deviceType, int eventType);
typedef void (*QorvaRenderEventFunc)(int eventId);

#ifdef __cplusplus
}
#endif

#endif
