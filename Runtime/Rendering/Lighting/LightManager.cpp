/*
 * Keeps the registered lights in a circular list whose links live inside the lights themselves, so
 * adding and removing need no allocation or search. The head is a node without a light that marks
 * both ends of the walk. Create must run before GetLightManager, which dereferences the global
 * pointer.
 */
#include "Rendering/Lighting/LightManager.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Rendering/Lighting/Light.h"

namespace
{
LightManager* gLightManager = nullptr;

// Needs a linked node, since both neighbours are written through. Clearing the node's own pointers
// is what makes IsLinked return false afterwards.
void Unlink(LightListNode& node)
{
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.next = nullptr;
    node.prev = nullptr;
}
}  // namespace

LightManager::LightManager() : m_Count(0)
{
    // An empty ring is the head pointing at itself, so linking and unlinking need no null checks.
    m_Head.next = &m_Head;
    m_Head.prev = &m_Head;
}

LightManager::~LightManager()
{
    // Lights still linked are let go, so none points into a freed ring.
    while (!IsEmpty())
    {
        LightListNode* node = m_Head.next;
        Unlink(*node);
    }
    m_Count = 0;
}

void LightManager::Create()
{
    if (gLightManager == nullptr)
        gLightManager = QORVA_NEW(LightManager, kMemRenderer)();
}

void LightManager::Destroy()
{
    QORVA_DELETE(gLightManager, kMemRenderer);
    gLightManager = nullptr;
}

void LightManager::AddLight(Light* light)
{
    LightListNode& node = light->GetLightNode();
    if (node.IsLinked())
        RemoveLight(light);
    node.light = light;
    node.prev = m_Head.prev;
    node.next = &m_Head;
    m_Head.prev->next = &node;
    m_Head.prev = &node;
    ++m_Count;
}

void LightManager::RemoveLight(Light* light)
{
    LightListNode& node = light->GetLightNode();
    if (!node.IsLinked())
        return;
    Unlink(node);
    --m_Count;
}

std::vector<Light*> LightManager::GetLights(int type, int layer) const
{
    std::vector<Light*> lights;
    // A layer outside 0 to 31 gives no bit, so no light matches; this also avoids an undefined
    // shift.
    const uint32_t bit = (layer >= 0 && layer < 32) ? (1u << layer) : 0u;
    for (Light& light : *this)
    {
        const LightData& data = light.GetLightData();
        if (data.m_Type == type && (data.m_CullingMask & bit) != 0)
            lights.push_back(&light);
    }
    return lights;
}

LightManager& GetLightManager() { return *gLightManager; }
LightManager* GetLightManagerPtr() { return gLightManager; }
