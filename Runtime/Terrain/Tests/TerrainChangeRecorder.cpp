// A component that records the flags of every terrain-changed message its game object receives.
#include "Terrain/Tests/TerrainTestSupport.h"

#include "Objects/GameObjects/GameObject.h"

#include <map>

namespace terraintest
{
// The component holds no data itself; what it receives is kept in a map outside it, under its
// instance ID.
class TerrainChangeRecorder : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(TerrainChangeRecorder, kClassIDTerrainChangeRecorder, Qorva::Component)
public:
    TerrainChangeRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass() {}
    static void CleanupClass() {}
};
}  // namespace terraintest

using terraintest::TerrainChangeRecorder;
IMPLEMENT_OBJECT_CLASS(TerrainChangeRecorder, "TerrainChangeRecorder", false, false)

namespace terraintest
{
namespace
{
// The map is built on first use, so it does not depend on the order in which static objects are
// set up.
std::map<int, TerrainChangeLog>& Logs()
{
    static std::map<int, TerrainChangeLog> logs;
    return logs;
}

// Flags are appended in order of arrival, so a log shows the sequence of messages as well as their
// values.
void RecordTerrainChange(void* receiver, int, MessageData& data)
{
    Logs()[static_cast<Object*>(receiver)->GetInstanceID()].flags.push_back(data.intValue);
}

void RegisterHandlers() { GameObject::RegisterMessageHandler(kClassIDTerrainChangeRecorder, kTerrainChanged, RecordTerrainChange, 100000); }
void RegisterClassEntry() { TerrainChangeRecorder::RegisterClassA(); }
}  // namespace

void RegisterTerrainChangeRecorder()
{
    RegisterInitializeClassCallback(kClassIDTerrainChangeRecorder, RegisterClassEntry, RegisterHandlers, nullptr, nullptr);
}

// Indexing creates an empty log before any message arrives. The returned reference stays good when
// more recorders are added, because std::map does not move its elements.
TerrainChangeLog& AddTerrainChangeRecorder(GameObject& gameObject)
{
    TerrainChangeRecorder* recorder = NewObject<TerrainChangeRecorder>();
    GameObject::AddComponentInternal(gameObject, recorder);
    return Logs()[recorder->GetInstanceID()];
}
}  // namespace terraintest
