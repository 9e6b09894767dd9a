/*
 * Keeps the two ends of a user link in step. One end is an entry in a UserList; the other is
 * either a UserListNode holding the list and index, or a matching entry in another UserList.
 * Removal fills the hole with the last entry, so each moved entry must report its new index to its
 * other end.
 */
#include "GameManagers/UserList.h"

#include "Objects/GameObjects/GameObject.h"

#include <algorithm>

void UserListNode::Clear()
{
    if (m_List != NULL)
        m_List->RemoveIndex(m_Index);
    m_List = NULL;
    m_Index = -1;
}

// Points the other end of the entry at `index` back at this position.
void UserList::FixBackPointer(int index)
{
    Entry& entry = m_Entries[index];
    if (entry.indexInOther == -1)
        static_cast<UserListNode*>(entry.other)->m_Index = index;
    else
        static_cast<UserList*>(entry.other)->m_Entries[entry.indexInOther].indexInOther = index;
}

void UserList::AddUser(UserListNode& node)
{
    // Leaves any earlier list first, which keeps a node in at most one; a node already in this
    // list moves to the end.
    node.Clear();
    m_Entries.push_back(Entry{&node, -1});
    node.m_List = this;
    node.m_Index = (int32_t)m_Entries.size() - 1;
}

void UserList::AddUser(UserList& other)
{
    const int32_t otherSize = (int32_t)other.m_Entries.size();
    const int32_t thisSize = (int32_t)m_Entries.size();
    m_Entries.push_back(Entry{&other, otherSize});
    other.m_Entries.push_back(Entry{this, thisSize + (&other == this ? 1 : 0)});
}

// Drops this side of the link alone and does not keep order. With four entries, removing 1 moves
// entry 3 into slot 1 and updates its other end.
void UserList::RemoveIndex(int index)
{
    const int last = (int)m_Entries.size() - 1;
    if (index != last)
    {
        m_Entries[index] = m_Entries[last];
        FixBackPointer(index);
    }
    m_Entries.pop_back();
}

UserListBase::Entry UserList::GetEntryInOther(int index) const
{
    const Entry& entry = m_Entries[index];
    if (entry.indexInOther == -1)
    {
        // A node has no entry array, so its list and index are packed into an Entry here.
        const UserListNode* node = static_cast<const UserListNode*>(entry.other);
        return Entry{node->m_List, node->m_Index};
    }
    return static_cast<const UserList*>(entry.other)->m_Entries[entry.indexInOther];
}

void UserList::Clear()
{
    while (!m_Entries.empty())
    {
        const Entry entry = m_Entries.back();
        m_Entries.pop_back();
        if (entry.indexInOther == -1)
        {
            UserListNode* node = static_cast<UserListNode*>(entry.other);
            node->m_List = NULL;
            node->m_Index = -1;
        }
        else
        {
            // Removing there may move an entry whose back pointer lands in this list, which is
            // why entries are taken from the end here.
            static_cast<UserList*>(entry.other)->RemoveIndex(entry.indexInOther);
        }
    }
    m_Entries.clear_dealloc();
}

void UserList::SendMessageA(const MessageIdentifier& message, MessageData& data)
{
    int position = (int)m_Entries.size() - 1;
    while (position >= 0)
    {
        if (Object* owner = m_Entries[position].other->GetOwner())
            SendMessageToObject(*owner, message, data);
        // A receiver may have shortened the list: at position 5 with 3 entries left, the walk goes
        // on at 2.
        position = std::min(position, (int)m_Entries.size()) - 1;
    }
}

void UserList::SendMessageA(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageA(message, data);
}
