#pragma once
// NavMeshAreas (class id 126, manager slot 15): the project's 32 navigation areas, each with a name
// and the cost factor that path searches weigh distances inside the area by. Area i is the area
// byte of the mesh's polygons; bit i of an area mask stands for it.

#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/SerializeTraits.h"

#include <vector>

struct NavMeshAreaData
{
    QorvaStr name;
    float cost = 1.0f;

    static const char* GetTypeString() { return "NavMeshAreaData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(cost, "cost");
    }
};

class NavMeshAreas : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(NavMeshAreas, GlobalGameManager)
public:
    enum { kAreaCount = 32 };

    NavMeshAreas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshAreas() override;

    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // 0 and "Index out of bounds" for an index outside 0..31.
    float GetAreaCost(int index) const;
    // Stores the cost as given and hands it to the navigation manager; outside 0..31 an error.
    void SetAreaCost(int index, float cost);
    // The first area with exactly this name; "Default" (obsolete) gives 0 with a warning; else -1.
    int GetAreaFromName(const QorvaStr& name) const;
    const NavMeshAreaData& GetArea(int index) const { return m_Areas[index]; }

private:
    NavMeshAreaData m_Areas[kAreaCount];
};

// The areas in manager slot 15, or null.
NavMeshAreas* GetNavMeshAreas();

template<class TransferFunction>
void NavMeshAreas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    std::vector<NavMeshAreaData> areas(m_Areas, m_Areas + kAreaCount);
    transfer.Transfer(areas, "areas", static_cast<TransferMetaFlags>(2048));
    if (transfer.IsReading())
    {
        // A shorter stored list leaves the remaining areas as they were; extra entries are ignored.
        const size_t count = areas.size() < size_t(kAreaCount) ? areas.size() : size_t(kAreaCount);
        for (size_t i = 0; i < count; ++i)
            m_Areas[i] = areas[i];
    }
    if (m_Areas[0].name == "Default")
        m_Areas[0].name = "Walkable";
}
