#pragma once
// Intrusive circular doubly linked lists. A ListNode is embedded in its owner; a List is a
// sentinel node whose next is the first element and whose prev is the last.

#include <cstddef>

template<class T>
class ListNode
{
public:
    explicit ListNode(T* owner = NULL) : m_Prev(NULL), m_Next(NULL), m_Owner(owner) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Prev != NULL; }
    // Unlinks the node from whatever list holds it; false when it was in none.
    bool RemoveFromList()
    {
        if (m_Prev == NULL)
            return false;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = NULL;
        return true;
    }
    // Links the node just before pos (before a list's sentinel = at the end).
    void InsertBefore(ListNode* pos)
    {
        if (pos == this)
            return;
        RemoveFromList();
        m_Prev = pos->m_Prev;
        m_Next = pos;
        m_Prev->m_Next = this;
        pos->m_Prev = this;
    }

    T* GetData() const { return m_Owner; }
    void SetData(T* owner) { m_Owner = owner; }
    ListNode* GetNext() const { return m_Next; }
    ListNode* GetPrev() const { return m_Prev; }

private:
    template<class U> friend class List;
    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Owner;
};

template<class T>
class List
{
public:
    List()
    {
        m_Root.m_Prev = m_Root.m_Next = &m_Root;
    }
    ~List() { Clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool empty() const { return m_Root.m_Next == &m_Root; }
    ListNode<T>* First() { return m_Root.m_Next; }
    ListNode<T>* End() { return &m_Root; }
    void push_back(ListNode<T>& node) { node.InsertBefore(&m_Root); }
    // Moves every node of other, in order, to the end of this list. The chain is relinked at its
    // two ends, so the nodes themselves are not visited (the behaviour managers move every
    // behaviour's node into their running list once a pass).
    void Append(List& other)
    {
        if (&other == this || other.empty())
            return;
        ListNode<T>* first = other.m_Root.m_Next;
        ListNode<T>* last = other.m_Root.m_Prev;
        other.m_Root.m_Prev = other.m_Root.m_Next = &other.m_Root;
        ListNode<T>* tail = m_Root.m_Prev;
        tail->m_Next = first;
        first->m_Prev = tail;
        last->m_Next = &m_Root;
        m_Root.m_Prev = last;
    }
    size_t size() const
    {
        size_t n = 0;
        for (const ListNode<T>* p = m_Root.m_Next; p != &m_Root; p = p->m_Next)
            ++n;
        return n;
    }
    // Unlinks every node (the owners are untouched).
    void Clear()
    {
        while (!empty())
            First()->RemoveFromList();
    }

private:
    ListNode<T> m_Root;
};
