#pragma once
// Command buffers held per rendering event: a camera keeps one list per RenderCameraEventType, a
// light's shared data one per light event. Every entry holds one reference of its buffer.

#include "Foundation/Containers/DynamicArray.h"
#include "Rendering/RenderingCommandBuffer.h"

#include <cstdint>

enum RenderCameraEventType
{
    kRenderCameraEventBeforeDepthTexture = 0,
    kRenderCameraEventAfterDepthTexture = 1,
    kRenderCameraEventBeforeDepthNormalsTexture = 2,
    kRenderCameraEventAfterDepthNormalsTexture = 3,
    kRenderCameraEventBeforeGBuffer = 4,
    kRenderCameraEventAfterGBuffer = 5,
    kRenderCameraEventBeforeLighting = 6,
    kRenderCameraEventAfterLighting = 7,
    kRenderCameraEventBeforeFinalPass = 8,
    kRenderCameraEventAfterFinalPass = 9,
    kRenderCameraEventBeforeForwardOpaque = 10,
    kRenderCameraEventAfterForwardOpaque = 11,
    kRenderCameraEventBeforeImageEffectsOpaque = 12,
    kRenderCameraEventAfterImageEffectsOpaque = 13,
    kRenderCameraEventBeforeSkybox = 14,
    kRenderCameraEventAfterSkybox = 15,
    kRenderCameraEventBeforeForwardAlpha = 16,
    kRenderCameraEventAfterForwardAlpha = 17,
    kRenderCameraEventBeforeImageEffects = 18,
    kRenderCameraEventAfterImageEffects = 19,
    kRenderCameraEventAfterEverything = 20,
    kRenderCameraEventBeforeReflections = 21,
    kRenderCameraEventAfterReflections = 22,
    kRenderCameraEventCount = 23
};

enum RenderLightEventType
{
    kRenderLightEventBeforeShadowMap = 0,
    kRenderLightEventAfterShadowMap = 1,
    kRenderLightEventBeforeScreenspaceMask = 2,
    kRenderLightEventAfterScreenspaceMask = 3,
    kRenderLightEventCount = 4
};

class CommandBufferEventLists
{
public:
    typedef dynamic_array<RenderingCommandBuffer*> BufferList;

    explicit CommandBufferEventLists(int eventCount);
    // Frees the list storage; owners call RemoveAll first.
    ~CommandBufferEventLists();
    CommandBufferEventLists(const CommandBufferEventLists&) = delete;
    CommandBufferEventLists& operator=(const CommandBufferEventLists&) = delete;

    int GetEventCount() const { return m_Count; }
    const BufferList& Get(int event) const { return m_Lists[event]; }
    int GetTotalCount() const;

    // Appends and takes a reference (a buffer may be added to several events, or twice to one).
    void Add(int event, RenderingCommandBuffer* buffer);
    // Removes every occurrence, keeping the order of the rest; one reference dropped per occurrence.
    void Remove(int event, RenderingCommandBuffer* buffer);
    void RemoveAllForEvent(int event);
    void RemoveAll();

    void PrepareEvent(int event, ShaderPassContext& context, RenderNodeQueue& queue);
    void ExecuteEvent(int event, ShaderPassContext& context, RenderNodeQueue& queue);
    void ExecuteEventGlobalStateOnly(int event, ShaderPassContext& context);
    void CleanupAll();

    // The lists take the other's buffers; each entry of the other is replaced by a deep copy, so
    // that every entry on both sides owns exactly one reference.
    void CopyFrom(CommandBufferEventLists& other);

private:
    int m_Count;
    BufferList* m_Lists;
};
