/*
 * Lets tests create objects of table classes that have no RTTI yet. RegisterStandInClasses walks
 * the class table and registers each such row, base first, with a factory that builds a
 * StandInComponent or a StandInObject for its id. LogCapture routes log messages into one shared
 * list while it lives, and two helpers build and parent game objects.
 */
#include "GameManagers/Tests/StandInClasses.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/Tests/ClassTable.h"
#include "Objects/Transform/Transform.h"

#include <array>
#include <map>
#include <utility>

namespace
{
RTTI gRecords[Object::kMaxClassIDCount];
std::map<int, bool> gIsComponent;

// A factory is called with a label and a mode but no class id, so the id is baked in as a template
// argument, one function per id.
template<int kID>
Object* ProduceStandIn(MemLabelIdentifier label, ObjectCreationMode mode)
{
    if (gIsComponent[kID])
    {
        void* memory = QORVA_MALLOC_ALIGNED(label, sizeof(StandInComponent), 16);
        return new (memory) StandInComponent(label, mode, kID);
    }
    void* memory = QORVA_MALLOC_ALIGNED(label, sizeof(StandInObject), 16);
    return new (memory) StandInObject(label, mode, kID);
}

template<size_t... I>
std::array<ObjectFactoryFunction, sizeof...(I)> MakeFactories(std::index_sequence<I...>)
{
    return {&ProduceStandIn<(int)I>...};
}
// Slot and class id coincide: slot 5 holds the factory instantiated for id 5.
const std::array<ObjectFactoryFunction, Object::kMaxClassIDCount> kFactories =
    MakeFactories(std::make_index_sequence<Object::kMaxClassIDCount>());

bool ReachesComponent(const ClassTableRow& row, const std::map<std::string, const ClassTableRow*>& byName)
{
    for (const ClassTableRow* r = &row; r != nullptr; r = r->base ? byName.at(r->base) : nullptr)
        if (r->classID == kClassIDComponent)
            return true;
    return false;
}

void Register(const ClassTableRow& row, const std::map<std::string, const ClassTableRow*>& byName)
{
    // Already registered, by the engine or as the base of an earlier row.
    if (Object::ClassIDToRTTI(row.classID))
        return;
    RTTI* base = nullptr;
    if (row.base)
    {
        const ClassTableRow& baseRow = *byName.at(row.base);
        Register(baseRow, byName);
        base = Object::ClassIDToRTTI(baseRow.classID);
    }
    gIsComponent[row.classID] = ReachesComponent(row, byName);
    Object::RegisterClassA(row.classID, &gRecords[row.classID], base, row.name, 0,
                           row.isAbstract ? nullptr : kFactories[row.classID], row.isAbstract, row.isSealed);
}

std::vector<CapturedEntry>* gEntries = nullptr;
void Capture(const QorvaStr& message, const QorvaStr&, int, bool)
{
    if (gEntries)
        gEntries->push_back(CapturedEntry{std::string(message.c_str()), 0});
}
}  // namespace

void RegisterStandInClasses()
{
    std::map<std::string, const ClassTableRow*> byName;
    // The name map must be complete before the first Register, which looks bases up by name
    // wherever they stand in the table.
    for (const ClassTableRow& row : kClassTable)
        byName[row.name] = &row;
    for (const ClassTableRow& row : kClassTable)
        Register(row, byName);
    Object::InitializeAllClasses();
}

LogCapture::LogCapture()
{
    // All captures share this list and empty it on construction, so they must not overlap, and a
    // reference kept from Entries() later shows the next capture's messages.
    static std::vector<CapturedEntry> entries;
    entries.clear();
    gEntries = &entries;
    SetLogMessageListener(Capture);
}

LogCapture::~LogCapture()
{
    SetLogMessageListener(nullptr);
    gEntries = nullptr;
}

const std::vector<CapturedEntry>& LogCapture::Entries() const { return *gEntries; }

int LogCapture::Count(const std::string& substring) const
{
    // Counts messages, not occurrences: a message holding the substring twice adds one.
    int count = 0;
    for (const CapturedEntry& e : *gEntries)
        count += e.message.find(substring) != std::string::npos;
    return count;
}

bool LogCapture::Has(const std::string& exact) const
{
    for (const CapturedEntry& e : *gEntries)
        if (e.message == exact)
            return true;
    return false;
}

GameObject& MakeGameObject(const char* name)
{
    return CreateGameObject(name, "Transform", nullptr);
}

void Parent(GameObject& child, GameObject& parent)
{
    child.QueryComponentTransform()->SetParent(parent.QueryComponentTransform());
}
