#pragma once
// Two-way links between an object and the objects that use it: either side drops a link in constant
// time and the used object can message all its users. A UserListNode is the light end of a link and
// belongs to at most one list.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>

class Object;
struct MessageData;
class MessageIdentifier;

class UserListBase
{
public:
    struct Entry
    {
        UserListBase* other;
        int32_t indexInOther;  // position of the matching entry in the other list, -1 for a node
    };
    explicit UserListBase(Object* owner) : m_Owner(owner) {}
    Object* GetOwner() const { return m_Owner; }

protected:
    Object* m_Owner;
};

class UserList;

class UserListNode : public UserListBase
{
public:
    explicit UserListNode(Object* owner) : UserListBase(owner), m_List(NULL), m_Index(-1) {}
    ~UserListNode() { Clear(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    // Unlinks the node from its list.
    void Clear();
    bool IsConnected() const { return m_List != NULL; }
    UserList* GetList() const { return m_List; }
    int GetIndex() const { return m_Index; }

private:
    friend class UserList;
    UserList* m_List;
    int32_t m_Index;
};

class UserList : public UserListBase
{
public:
    explicit UserList(Object* owner) : UserListBase(owner), m_Entries(kMemDynamicArray) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    void AddUser(UserListNode& node);
    void AddUser(UserList& other);
    void RemoveIndex(int index);
    // The other end's record of the link at `index`, laid out like an entry.
    Entry GetEntryInOther(int index) const;
    void Clear();
    void Reserve(size_t count) { m_Entries.reserve(count); }
    size_t GetSize() const { return m_Entries.size(); }
    const Entry& GetEntry(int index) const { return m_Entries[index]; }

    // Sends the message to the owner of every linked end, last entry first; receivers may unlink.
    void SendMessageA(const MessageIdentifier& message, MessageData& data);
    void SendMessageA(const MessageIdentifier& message);

private:
    friend class UserListNode;
    void FixBackPointer(int index);
    dynamic_array<Entry> m_Entries;
};
