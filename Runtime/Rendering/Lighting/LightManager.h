#pragma once
// The ring of registered lights: every light that is enabled on an active game object, linked at
// the end, so a walk from the head visits them in registration order. Created with the render
// settings class and destroyed with it.

#include <cstddef>
#include <vector>

class Light;

struct LightListNode
{
    LightListNode* next = nullptr;
    LightListNode* prev = nullptr;
    Light* light = nullptr;
    bool IsLinked() const { return next != nullptr; }
};

class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    static void Create();
    static void Destroy();

    // Linking a light that is linked already moves it to the end.
    void AddLight(Light* light);
    void RemoveLight(Light* light);
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    size_t GetLightCount() const { return m_Count; }
    // The lights of the type whose culling mask has the layer's bit, in ring order.
    std::vector<Light*> GetLights(int type, int layer) const;

    class Iterator
    {
    public:
        explicit Iterator(const LightListNode* node) : m_Node(node) {}
        Light& operator*() const { return *m_Node->light; }
        Light* operator->() const { return m_Node->light; }
        Iterator& operator++()
        {
            m_Node = m_Node->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_Node != other.m_Node; }
        bool operator==(const Iterator& other) const { return m_Node == other.m_Node; }

    private:
        const LightListNode* m_Node;
    };
    Iterator begin() const { return Iterator(m_Head.next); }
    Iterator end() const { return Iterator(&m_Head); }

private:
    LightListNode m_Head;
    size_t m_Count;
};

// The ring; GetLightManagerPtr is null outside the render settings class's lifetime.
LightManager& GetLightManager();
LightManager* GetLightManagerPtr();
