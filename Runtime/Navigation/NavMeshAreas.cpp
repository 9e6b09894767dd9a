/*
 * Answers lookups of area costs and names from the fixed m_Areas table and passes a changed cost
 * on to the navigation manager while one exists, which gives it to its crowd. Reset puts the
 * defaults back. GetAreaCost and SetAreaCost check the index before they touch the table.
 */
#include "Navigation/NavMeshAreas.h"

#include "Foundation/Log/Log.h"
#include "Navigation/NavMeshManager.h"

IMPLEMENT_OBJECT_CLASS(NavMeshAreas, "NavMeshAreas", false, false)

NavMeshAreas* GetNavMeshAreas() { return static_cast<NavMeshAreas*>(GetManagerFromContext(kNavMeshAreas)); }

NavMeshAreas::NavMeshAreas(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

NavMeshAreas::~NavMeshAreas() {}

void NavMeshAreas::Reset()
{
    Super::Reset();
    for (NavMeshAreaData& area : m_Areas)
        area.cost = 1.0f;
    m_Areas[0].name = "Walkable";
    m_Areas[1].name = "Not Walkable";
    m_Areas[2].name = "Jump";
    m_Areas[2].cost = 2.0f;
}

float NavMeshAreas::GetAreaCost(int index) const
{
    // The cast folds both bounds into one test: -1 becomes 4294967295, which is not below 32, so
    // it is refused just as 32 is.
    if (static_cast<unsigned>(index) < unsigned(kAreaCount))
        return m_Areas[index].cost;
    DebugStringToFile("Index out of bounds", 0, "", 151, kLogModeError);
    return 0.0f;
}

void NavMeshAreas::SetAreaCost(int index, float cost)
{
    if (static_cast<unsigned>(index) >= unsigned(kAreaCount))
    {
        DebugStringToFile("Index out of bounds", 0, "", 132, kLogModeError);
        return;
    }
    m_Areas[index].cost = cost;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAreaCost(index, cost);
}

int NavMeshAreas::GetAreaFromName(const QorvaStr& name) const
{
    for (int i = 0; i < kAreaCount; ++i)
        if (m_Areas[i].name == name)
            return i;
    if (name == "Default")
    {
        DebugStringToFile("The area name 'Default' is obsolete, please use 'Walkable' instead.", 0, "", 183, kLogModeWarning);
        return 0;
    }
    return -1;
}
