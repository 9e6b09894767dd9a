#pragma once

// The link an object embeds to sit in an intrusive, circular, doubly linked list whose head is
// itself a ListElement. Both links null: in no list.

class ListElement
{
public:
    ListElement() : m_Prev(nullptr), m_Next(nullptr) {}
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }

    bool RemoveFromList()
    {
        if (m_Prev == nullptr)
            return false;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
        return true;
    }

    // Inserts this element just before the position; before the head means at the end of the list.
    void InsertInList(ListElement* position)
    {
        if (position == this)
            return;
        if (IsInList())
            RemoveFromList();
        m_Prev = position->m_Prev;
        m_Next = position;
        m_Prev->m_Next = this;
        position->m_Prev = this;
    }

    // Makes this element the head of an empty list (linked to itself).
    void MakeListHead()
    {
        m_Prev = this;
        m_Next = this;
    }

    ListElement* GetPrev() const { return m_Prev; }
    ListElement* GetNext() const { return m_Next; }

private:
    ListElement* m_Prev;
    ListElement* m_Next;
};
