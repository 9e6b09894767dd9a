// Message identifiers, handler registration and dispatch to game objects.

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageHandler.h"

#include <cstring>
#include <set>

namespace
{
// Turns built-in messages into numbered indices, gathers handlers per class, and delivers messages
// to the components of a game object. InitializeMessageIdentifiers must run first, since
// registration stores handlers under the messageID it assigns. Handlers then collect in the
// registration table until InitializeMessageHandlers spreads them to derived classes, hands the
// result to the message handler and empties the table. From then on, dispatch reads one support
// bit per message and class, and calls a handler only where that bit is set. The pointers below
// are shared by all these steps and stay null before start-up and after CleanupMessageTables.
MessageHandler* gMessageHandler = NULL;
ClassMessageHandlerTable* gRegisteredClassHandlers = NULL;
// Highest component class id, cached by EnsureRegisteredClassHandlers; -1 means it has not been
// looked up yet.
int gLargestComponentClassID = -1;

// Orders by name text, not by pointer, so that two definitions with the same name collide in the
// set and can be compared.
struct MessageNameLess
{
    bool operator()(const MessageIdentifier* a, const MessageIdentifier* b) const
    {
        return std::strcmp(a->messageName, b->messageName) < 0;
    }
};

bool SameText(const char* a, const char* b)
{
    // strcmp may not be given null, so two nulls count as equal and a null never equals a text.
    if (a == NULL || b == NULL)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// Makes the table long enough to be indexed by classID. Resizing may move the records, so callers
// take their reference only after this call.
void EnsureRegisteredClassHandlers(int classID)
{
    if (gLargestComponentClassID == -1)
    {
        dynamic_array<int> components(kMemTempAlloc);
        Object::FindAllDerivedClasses(kClassIDComponent, components, false);
        for (size_t i = 0; i < components.size(); ++i)
            if (components[i] > gLargestComponentClassID)
                gLargestComponentClassID = components[i];
    }
    // Sizing to the largest component id at once avoids growing step by step: with a largest id of
    // 200, registering class 114 gives 201 records, and only an id above 200 grows the table
    // again.
    size_t needed = (size_t)std::max(classID, gLargestComponentClassID) + 1;
    if (gRegisteredClassHandlers->size() < needed)
        gRegisteredClassHandlers->resize(needed);
}
}

// ---------------------------------------------------------------------------------------------
// MessageHandler

void ClassMessageHandlers::HandleMessage(void* receiver, int messageIndex, MessageData& data) const
{
    // A handler for this very message wins over the catch-all one. The cast makes a negative index
    // huge, so it fails the bounds test. The predicate of the catch-all handler is not asked here.
    if ((size_t)messageIndex < handlers.size() && handlers[messageIndex] != NULL)
        handlers[messageIndex](receiver, messageIndex, data);
    else if (allMessagesHandler)
        allMessagesHandler(receiver, messageIndex, data);
}

// Copies the records and works out in advance which class takes which message. The copy replaces
// the earlier table as a whole, and that is why the caller may clear its own afterwards.
void MessageHandler::Initialize(const ClassMessageHandlerTable& records, const std::vector<MessageIdentifier>& messages)
{
    m_Classes = records;
    m_ClassCount = (int)m_Classes.size();
    m_MessageCount = (int)messages.size();
    // One bit per message and class, rounded up to whole 32-bit words: 200 classes and 10 messages
    // need 2000 bits, so 63 words. All start at 0, meaning not handled.
    m_SupportBits.assign(((size_t)m_ClassCount * m_MessageCount + 31) / 32, 0u);
    for (int c = 0; c < m_ClassCount; ++c)
    {
        const ClassMessageHandlers& record = m_Classes[c];
        for (int m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& message = messages[m];
            bool own = (size_t)m < record.handlers.size() && record.handlers[m] != NULL;
            // A catch-all handler counts only for messages marked kSendToScripts; a handler of the
            // class's own counts regardless of that option.
            bool handles = own || (record.allMessagesHandler && (message.options & MessageIdentifier::kSendToScripts));
            if (handles && own)
            {
                // A registered type of 0 skips the comparison, so such a handler is accepted
                // whatever the message carries.
                int registered = record.parameterTypes[m];
                if (registered != 0 && registered != message.parameterClassId)
                {
                    ErrorString(Format("The message: %s in the class with classID: %d uses a parameter type that is "
                                       "different from the message's parameter type: %d != %d.",
                                       message.messageName, c, registered, message.parameterClassId));
                    // The bit stays clear, so dispatch passes this class over for the message
                    // although its handler pointer remains in the record.
                    handles = false;
                }
            }
            // Bits are grouped by message, so that a send stays within one row. With 200 classes,
            // message 3 and class 114 give bit 714, which is bit 10 of word 22. SendMessageAny
            // computes the same position and must change along with this.
            size_t bit = (size_t)m * m_ClassCount + c;
            if (handles)
                m_SupportBits[bit >> 5] |= 1u << (bit & 31);
        }
    }
}

// Answers for one receiver, beyond what the class-wide bit can tell: an own handler is a plain
// yes, while a catch-all handler leaves the answer to its predicate, and without a predicate it is
// no.
bool MessageHandler::WillHandleMessage(void* receiver, int classID, int messageIndex) const
{
    const ClassMessageHandlers& record = m_Classes[classID];
    if ((size_t)messageIndex < record.handlers.size() && record.handlers[messageIndex] != NULL)
        return true;
    if (record.allMessagesHandler && (m_Messages[messageIndex].options & MessageIdentifier::kSendToScripts))
    {
        MessageData empty;
        return record.allMessagesPredicate ? record.allMessagesPredicate(receiver, messageIndex, empty) : false;
    }
    return false;
}

int MessageHandler::MessageNameToIndex(const char* name) const
{
    // find, unlike the map's operator[], adds no entry for an unknown name; the result is then -1.
    std::map<std::string, int>::const_iterator it = m_NameToIndex.find(name);
    return it == m_NameToIndex.end() ? -1 : it->second;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void GameObject::InitializeMessageIdentifiers()
{
    if (gMessageHandler == NULL)
        gMessageHandler = QORVA_NEW(MessageHandler, kMemNewDelete)();
    if (gRegisteredClassHandlers == NULL)
        gRegisteredClassHandlers = QORVA_NEW(ClassMessageHandlerTable, kMemNewDelete)();

    MessageIdentifier* const* list = GetBuiltinMessageIdentifiers();
    std::set<const MessageIdentifier*, MessageNameLess> byName;
    for (int i = 0; i < kBuiltinMessageCount; ++i)
    {
        const MessageIdentifier* message = list[i];
        // Messages left out here get no index of their own and end with messageID -1, unless
        // another definition of the same name is kept.
        if (message->options & MessageIdentifier::kUseNotificationManager)
            continue;
        auto inserted = byName.insert(message);
        if (inserted.second)
            continue;
        // The first definition in list order is the one kept. Later ones are only compared with
        // it, and a difference is reported without stopping start-up.
        const MessageIdentifier* first = *inserted.first;
        if (first->parameterClassId != message->parameterClassId)
            ErrorString(Format("There are conflicting definitions of the message: %s. The parameter of one message has to "
                               "be the same across all definitions of that message.", message->messageName));
        if (!SameText(first->scriptParamName, message->scriptParamName))
            ErrorString(Format("There are conflicting definitions of the message: %s. The parameter of one message has to "
                               "be the same across all definitions of that message.", message->messageName));
        if (first->options != message->options)
            ErrorString(Format("There are conflicting options of the message: %s", message->messageName));
    }

    gMessageHandler->m_Messages.clear();
    gMessageHandler->m_NameToIndex.clear();
    int index = 0;
    // The set is sorted by name, so indices follow strcmp order rather than list order:
    // definitions B, A, B yield A = 0 and B = 1.
    for (const MessageIdentifier* message : byName)
    {
        MessageIdentifier copy = *message;
        copy.messageID = index;
        gMessageHandler->m_Messages.push_back(copy);
        gMessageHandler->m_NameToIndex[message->messageName] = index;
        ++index;
    }
    gMessageHandler->m_MessageCount = index;
    // Writes the index back by name, so duplicate definitions that were not kept share the index
    // of the kept one.
    for (int i = 0; i < kBuiltinMessageCount; ++i)
        list[i]->messageID = gMessageHandler->MessageNameToIndex(list[i]->messageName);
}

void GameObject::RegisterMessageHandler(int classID, const MessageIdentifier& message,
                                        void (*handler)(void*, int, MessageData&), int parameterType)
{
    // A negative messageID marks a message without an index, for which there is no slot to fill.
    if (gRegisteredClassHandlers == NULL || message.messageID < 0)
        return;
    EnsureRegisteredClassHandlers(classID);
    ClassMessageHandlers& record = (*gRegisteredClassHandlers)[classID];
    size_t index = (size_t)message.messageID;
    if (index >= record.handlers.size())
    {
        // Both arrays grow together, because a handler and its parameter type are read at the same
        // index. New slots are null, which means no handler.
        record.handlers.resize(index + 1, NULL);
        record.parameterTypes.resize(index + 1, 0);
    }
    // Registering the same class and message again replaces the earlier handler.
    record.handlers[index] = handler;
    record.parameterTypes[index] = parameterType;
}

void GameObject::RegisterAllMessagesHandler(int classID, void (*handler)(void*, int, MessageData&),
                                            bool (*predicate)(void*, int, MessageData&))
{
    if (gRegisteredClassHandlers == NULL)
        return;
    EnsureRegisteredClassHandlers(classID);
    ClassMessageHandlers& record = (*gRegisteredClassHandlers)[classID];
    record.allMessagesHandler = handler;
    record.allMessagesPredicate = predicate;
}

// Closes registration. A handler registered later is not dispatched until this runs again, and
// that run replaces the whole dispatch table with what was registered since.
void GameObject::InitializeMessageHandlers()
{
    if (gRegisteredClassHandlers == NULL || gMessageHandler == NULL)
        return;
    ClassMessageHandlerTable& table = *gRegisteredClassHandlers;

    int largest = -1;
    dynamic_array<int> all(kMemTempAlloc);
    Object::FindAllDerivedClasses(kClassIDObject, all, false);
    for (size_t i = 0; i < all.size(); ++i)
        largest = std::max(largest, all[i]);
    // Done before any record reference is taken, as the loop below holds references to two records
    // of the table at once.
    if (table.size() < (size_t)largest + 1)
        table.resize(largest + 1);

    // Inherit from the bases, nearest first; stop before Object.
    for (size_t i = 0; i < all.size(); ++i)
    {
        int classID = all[i];
        ClassMessageHandlers& record = table[classID];
        for (RTTI* base = Object::ClassIDToRTTI(classID)->base; base && base->classID != kClassIDObject; base = base->base)
        {
            const ClassMessageHandlers& from = table[base->classID];
            size_t size = std::max(record.handlers.size(), from.handlers.size());
            record.handlers.resize(size, NULL);
            record.parameterTypes.resize(size, 0);
            for (size_t m = 0; m < from.handlers.size(); ++m)
            {
                // Only empty slots are filled, so a class's own handler beats an inherited one and
                // a nearer base beats a farther one. The type moves along with its handler.
                if (record.handlers[m] == NULL && from.handlers[m] != NULL)
                {
                    record.handlers[m] = from.handlers[m];
                    record.parameterTypes[m] = from.parameterTypes[m];
                }
            }
            // Handler and predicate are taken as a pair from the same base, so one class's
            // predicate never answers for another's handler.
            if (record.allMessagesHandler == NULL && from.allMessagesHandler != NULL)
            {
                record.allMessagesHandler = from.allMessagesHandler;
                record.allMessagesPredicate = from.allMessagesPredicate;
            }
        }
    }

    gMessageHandler->Initialize(table, gMessageHandler->m_Messages);
    table.clear();
}

// Dereferences the pointer, so it may be called only between InitializeMessageIdentifiers and
// CleanupMessageTables.
MessageHandler& GameObject::GetMessageHandler()
{
    return *gMessageHandler;
}

// Resetting the pointers and the cached id lets InitializeMessageIdentifiers build the tables
// anew, with the largest class id looked up afresh.
void CleanupMessageTables()
{
    QORVA_DELETE(gMessageHandler, kMemNewDelete);
    gMessageHandler = NULL;
    QORVA_DELETE(gRegisteredClassHandlers, kMemNewDelete);
    gRegisteredClassHandlers = NULL;
    gLargestComponentClassID = -1;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

namespace
{
// SendMessageAny's walk from the component at `first`, the first one whose class takes the message.
// A handler may run a script that destroys the game object at once: the walk ends when it is gone.
// Whether it is registered is looked up once, before the first handler; after a handler it is
// looked up again only if some object left the instance-id map meanwhile (the map counts them), so
// that a message costs one look-up however many components take it. Kept out of line, so that the
// search before it (most messages reach no component) stays a short leaf.
__attribute__((noinline)) void SendMessageAnyFrom(GameObject& go, int first, int messageIndex, MessageData& data)
{
    // Kept by value, because go may no longer be readable once a handler has run.
    const int self = go.GetInstanceID();
    int registered = -1;  // unknown until the first handler runs
    uint64_t removals = 0;
    for (int i = first; i < go.GetComponentCount(); ++i)  // the count is re-read: handlers may change the list
    {
        int classID = go.GetComponentClassIDAtIndex(i);
        if (!gMessageHandler->HasMessageCallback(messageIndex, classID))
            continue;
        if (registered < 0)
        {
            // Reading the count first means that a removal after this point shows up as a
            // difference and leads to a new look-up.
            removals = Object::GetIDMapRemovalCount();  // before the look-up
            registered = Object::IDToPointer(self) == &go ? 1 : 0;
        }
        gMessageHandler->HandleMessage(go.GetComponentPtrAtIndex(i), classID, messageIndex, data);
        if (registered == 1 && Object::GetIDMapRemovalCount() != removals)
        {
            removals = Object::GetIDMapRemovalCount();
            // Only the address of go is compared, not its contents, so the test holds even when
            // the object is gone.
            if (Object::IDToPointer(self) != &go)
                return;
        }
    }
}
}  // namespace

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (gMessageHandler == NULL)
        return;
    const int messageIndex = message.messageID;
    // Most messages reach no component: the first that takes this one is looked for in the message's
    // row of support bits (HasMessageCallback for each class, the row's bounds checked once) before
    // the walk that hands it out is set up.
    const MessageHandler& handler = *gMessageHandler;
    // The unsigned comparison also turns away -1, the index of a message that has none.
    if ((unsigned)messageIndex >= (unsigned)handler.m_MessageCount)
        return;
    const unsigned classCount = (unsigned)handler.m_ClassCount;
    const size_t row = (size_t)messageIndex * classCount;
    const uint32_t* bits = handler.m_SupportBits.data();
    const size_t count = m_Component.size();
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned classID = (unsigned)m_Component[i].first;
        const size_t bit = row + classID;
        // The class id is tested before the bits are read: an id past the row's end would
        // otherwise land in the next message's row.
        if (classID < classCount && ((bits[bit >> 5] >> (bit & 31)) & 1u) != 0)
        {
            // Returns without touching a member again, since a handler may have destroyed this
            // object.
            SendMessageAnyFrom(*this, (int)i, messageIndex, data);
            return;
        }
    }
}

// Delivers to the receiver alone, without walking any component list.
void SendMessageToObject(Object& receiver, const MessageIdentifier& message, MessageData& data)
{
    MessageHandler& handler = GameObject::GetMessageHandler();
    int classID = receiver.GetClassID();
    if (handler.HasMessageCallback(message.messageID, classID))
        handler.HandleMessage(&receiver, classID, message.messageID, data);
}

bool CheckMessageDataType(int messageIndex, MessageData& data)
{
    return GameObject::GetMessageHandler().GetMessageParameterType(messageIndex) == data.type;
}

// Stops at the first component that agrees. The support bit is tested first, so a handler turned
// down for its parameter type does not count.
bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        int classID = m_Component[i].first;
        if (gMessageHandler->HasMessageCallback(message.messageID, classID) &&
            gMessageHandler->WillHandleMessage(m_Component[i].second.GetTarget(), classID, message.messageID))
            return true;
    }
    return false;
}

void GameObject::SetSupportedMessagesDirty()
{
    uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    // During destruction the mask stays 0 and no component is called.
    if (m_IsDestroying)
        return;
    GetSupportedMessagesRecalculate();
    // Components are told only of a real change: going from 3 to 1 notifies them with 1, while
    // arriving at 3 again notifies none. After InvalidateSupportedMessages the old mask is 0, so a
    // nonzero result counts as a change.
    if (m_SupportedMessages != old)
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (m_Component[i].second)
                m_Component[i].second->SupportedMessagesDidChange((int)m_SupportedMessages);
}

// The mask is the union of what the components report, for example 1 and 4 give 5. It is stored
// without notifying them, which SetSupportedMessagesDirty does.
void GameObject::GetSupportedMessagesRecalculate()
{
    uint32_t mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].second)
            mask |= m_Component[i].second->CalculateSupportedMessages();
    m_SupportedMessages = mask;
}
