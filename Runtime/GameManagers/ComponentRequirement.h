#pragma once
// Which engine components need, exclude or may repeat others on one game object. Three tables of
// persistent class ids, filled from a fixed rule list on the first question.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Objects/GameObjects/GameObject.h"

#include <vector>

typedef std::vector<int> ComponentClassList;

// Sorted class ids a component of this class needs on its game object (an empty entry is made when
// the class has none).
const ComponentClassList& GetRequiredComponentClasses(int classID);
// Sorted class ids a component of this class may not share a game object with.
const ComponentClassList& GetConflictingComponentClasses(int classID);
// Whether exactly this class id may appear more than once (derived classes are not tested).
bool IsMultipleComponentAllowed(int classID);
// The first class of the class's conflict list that a pending request derives from, or -1.
int FindConflictWithPendingComponents(const dynamic_array<ComponentRequest>& pending, int classID);

// Clears and refills the tables from the rule list (done once on the first question).
void BuildComponentRequirementTables();
void AddComponentRequirement(int classID, int requiredClassID);
void AddComponentConflict(int classID, int conflictingClassID);
// Frees the tables; the next question builds them again.
void ReleaseComponentRequirementTables();
