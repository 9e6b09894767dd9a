#pragma once
// The message tables: per-class handlers (inherited from the bases at start-up) and one support
// bit per (message, class) pair, so dispatch tests a bit before any call.

#include "Foundation/Memory/StlAllocator.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

#include <map>
#include <string>
#include <vector>

typedef void (*MessageHandlerFunction)(void* receiver, int messageIndex, MessageData& data);
typedef bool (*MessagePredicateFunction)(void* receiver, int messageIndex, MessageData& data);

struct ClassMessageHandlers
{
    std::vector<MessageHandlerFunction, stl_allocator<MessageHandlerFunction, kMemPermanent> > handlers;
    std::vector<int, stl_allocator<int, kMemPermanent> > parameterTypes;
    MessageHandlerFunction allMessagesHandler = NULL;
    MessagePredicateFunction allMessagesPredicate = NULL;

    // The handler at the index when set, else the all-messages handler.
    void HandleMessage(void* receiver, int messageIndex, MessageData& data) const;
};

typedef std::vector<ClassMessageHandlers, stl_allocator<ClassMessageHandlers, kMemPermanent> > ClassMessageHandlerTable;

class MessageHandler
{
public:
    // Copies the records and computes the support bits against the indexed messages.
    void Initialize(const ClassMessageHandlerTable& records, const std::vector<MessageIdentifier>& messages);

    bool HasMessageCallback(int messageIndex, int classID) const
    {
        if ((unsigned)classID >= (unsigned)m_ClassCount || (unsigned)messageIndex >= (unsigned)m_MessageCount)
            return false;
        size_t bit = (size_t)messageIndex * m_ClassCount + classID;
        return (m_SupportBits[bit >> 5] >> (bit & 31)) & 1u;
    }
    // Sets or clears the delivery bit of a (message, class) pair, so that a subsystem can mute a
    // message for a class for a while; the class's handler stays registered.
    void SetMessageCallbackEnabled(int messageIndex, int classID, bool enabled)
    {
        if ((unsigned)classID >= (unsigned)m_ClassCount || (unsigned)messageIndex >= (unsigned)m_MessageCount)
            return;
        size_t bit = (size_t)messageIndex * m_ClassCount + classID;
        if (enabled)
            m_SupportBits[bit >> 5] |= 1u << (bit & 31);
        else
            m_SupportBits[bit >> 5] &= ~(1u << (bit & 31));
    }
    void HandleMessage(void* receiver, int classID, int messageIndex, MessageData& data) const
    {
        m_Classes[classID].HandleMessage(receiver, messageIndex, data);
    }
    bool WillHandleMessage(void* receiver, int classID, int messageIndex) const;

    const char* GetMessageName(int messageIndex) const { return m_Messages[messageIndex].messageName; }
    int GetMessageParameterType(int messageIndex) const { return m_Messages[messageIndex].parameterClassId; }
    MessageIdentifier GetMessageIdentifier(int messageIndex) const { return m_Messages[messageIndex]; }
    int GetClassCount() const { return m_ClassCount; }
    int GetMessageCount() const { return m_MessageCount; }
    // -1 for a name that has no index.
    int MessageNameToIndex(const char* name) const;

private:
    friend class GameObject;
    std::vector<uint32_t, stl_allocator<uint32_t, kMemPermanent> > m_SupportBits;
    ClassMessageHandlerTable m_Classes;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<MessageIdentifier> m_Messages;
    std::map<std::string, int> m_NameToIndex;
};
