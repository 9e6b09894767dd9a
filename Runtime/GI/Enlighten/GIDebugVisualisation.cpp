#include "GI/Enlighten/GIDebugVisualisation.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Time/Timer.h"
#include "GI/Enlighten/EnlightenRuntimeManager.h"
#include "GI/Enlighten/GIMetaPass.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Textures/Texture2D.h"

#include <algorithm>

namespace
{
GIDebugVisualisationData* gData = nullptr;
double PlatformSeconds() { return TicksToSeconds(GetHighPrecisionTicks()); }
}  // namespace

GIDebugVisualisationData* GetGIDebugVisualisationData() { return gData; }
bool IsGIDebugVisualisationDataCreated() { return gData != nullptr; }
void CreateGIDebugVisualisationData()
{
    if (gData == nullptr)
        gData = QORVA_NEW(GIDebugVisualisationData, kMemGI)();
}
void DestroyGIDebugVisualisationData()
{
    if (gData != nullptr)
        QORVA_DELETE(gData, kMemGI);
    gData = nullptr;
}

void CollectGIRenderers(dynamic_array<GIRendererEntry>& out)
{
    out.clear();
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    for (size_t i = 0; i < mapping.m_Renderers.size(); ++i)
    {
        const EnlightenRendererInformation& info = mapping.m_Renderers[i];
        const int32_t id = info.renderer.GetInstanceID();
        int32_t firstSystem = 0;
        if (GetTerrainFromInstanceID(id) != nullptr && mapping.GetTerrainChunks(id, firstSystem))
        {
            // A terrain of many chunk systems is listed once, at its first system's renderer.
            const bool first = firstSystem >= 0 && (size_t)firstSystem < mapping.m_Systems.size() &&
                               mapping.m_Systems[(size_t)firstSystem].rendererIndex == i;
            if (!first)
                continue;
        }
        Hash128 system;
        if (info.systemId >= 0 && (size_t)info.systemId < mapping.m_Systems.size())
            system = mapping.m_Systems[(size_t)info.systemId].inputSystemHash;
        out.push_back(GIRendererEntry{info.renderer.Dereference(), system});
    }
}

void ComputeGIOverlaySize(int tw, int th, int W, int H, float scale, int& w, int& h)
{
    if (scale > 0.0f && tw > 0 && th > 0)
    {
        const int wb = (int)((W - 10 + 0.5) * scale), hb = (int)((H - 10 + 0.5) * scale);
        h = std::min((int)((float)wb * th / tw), hb);
        w = (int)(h / ((float)th / tw));
    }
    else
    {
        w = tw;
        h = th;
    }
}

GIDebugVisualisationData::~GIDebugVisualisationData() { ResetTexture(); }

void GIDebugVisualisationData::ResetTexture()
{
    textureKey = Hash128();
    if (texture != nullptr)
        DestroySingleObject(texture);
    texture = nullptr;
}

void GIDebugVisualisationData::Collect(dynamic_array<GIRendererEntry>& out) const
{
    if (m_TestList != nullptr)
    {
        out.clear();
        for (const GIRendererEntry& e : *m_TestList)
            out.push_back(e);
        return;
    }
    CollectGIRenderers(out);
}

void GIDebugVisualisationData::SetCycleMode(bool on)
{
    if (on != cycleMode)
    {
        index = 0;
        renderer = 0;
        ResetTexture();
        system = Hash128();
    }
    cycleMode = on;
    if (on)
    {
        nextCycleTime = (clock != nullptr ? clock() : PlatformSeconds()) + cycleInterval;
        SkipInstances(0);
    }
}

void GIDebugVisualisationData::SkipInstances(int n)
{
    dynamic_array<GIRendererEntry> list(kMemTempAlloc);
    Collect(list);
    const int c = (int)list.size();
    if (c == 0)
        return;
    index = n % c + index;
    if (index >= c)
        index -= c;
    if (index < 0)
        index += c;
    index = std::clamp(index, 0, c - 1);
    const GIRendererEntry& e = list[(size_t)index];
    if (e.renderer != nullptr)
    {
        renderer = e.renderer->GetInstanceID();
        system = e.systemGuid;
    }
}

void GIDebugVisualisationData::SkipSystems(int n)
{
    dynamic_array<GIRendererEntry> list(kMemTempAlloc);
    Collect(list);
    const int c = (int)list.size();
    if (c == 0)
        return;
    const int step = n > 0 ? 1 : -1;
    int at = std::clamp(index, 0, c - 1);
    while (n != 0)
    {
        at = (at + step + c) % c;
        const GIRendererEntry& e = list[(size_t)at];
        if (e.systemGuid != system)
        {
            index = at;
            renderer = e.renderer != nullptr ? e.renderer->GetInstanceID() : 0;
            system = e.systemGuid;
            n -= step;
        }
        else if (at == index)
            break;
    }
}

void GIDebugVisualisationData::Update(double now)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr)
        return;
    if (cycleMode && !paused && now > nextCycleTime)
    {
        nextCycleTime = now + cycleInterval;
        SkipInstances(1);
    }
    if (Object::IDToPointer(renderer) == nullptr)
        return;
    const Hash128 key = manager->GetDebugTextureHash(system, textureType == 0 ? 3 : textureType);
    if (key != textureKey)
    {
        ResetTexture();
        texture = manager->CreateDebugTexture(textureType == 0 ? 3 : textureType, system);
        textureKey = key;
    }
}
