// The class registry: RTTI records by class id and by name, per-class hooks, derived-class
// ranges and creation by class id.

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/Object.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// Compares the characters, not the addresses, so a name built in a caller's buffer finds the entry
// registered from another pointer.
struct TextLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }  // byte-wise, unsigned
};

typedef std::map<int, RTTI*, std::less<int>, stl_allocator<std::pair<const int, RTTI*>, kMemBaseObject> > ClassIDMap;
// The keys are bare pointers and the map copies no text, so a name given to RegisterClassA must
// live as long as the map.
typedef std::map<const char*, int, TextLess, stl_allocator<std::pair<const char* const, int>, kMemBaseObject> > ClassNameMap;

// One row per class id, the id being the index. A row of four nulls stands for an id without
// hooks.
struct ClassHooks
{
    ClassHookFunction registerClass;
    ClassHookFunction initClass;
    ClassHookFunction postInitClass;
    ClassHookFunction cleanupClass;
};
typedef std::vector<ClassHooks, stl_allocator<ClassHooks, kMemPermanent> > ClassHookTable;

ClassIDMap* gClassIDMap = NULL;
// The map's records of the ids below kMaxClassIDCount by index: Produce and the other per-object
// lookups take one load instead of a tree search.
RTTI* gClassIDTable[Object::kMaxClassIDCount] = {};
ClassNameMap* gClassNameMap = NULL;
ClassHookTable* gClassHooks = NULL;

// Each table is made on first need, so registration can come before any other set-up, and a
// repeated call keeps what is there.
void EnsureRegistryTables()
{
    if (gClassIDMap == NULL)
        gClassIDMap = QORVA_NEW(ClassIDMap, kMemBaseObject)();
    if (gClassNameMap == NULL)
        gClassNameMap = QORVA_NEW(ClassNameMap, kMemBaseObject)();
}

// Links are indices into the ClassTree, with -1 for none, because push_back may move the nodes and
// would leave pointers dangling.
struct ClassTreeNode
{
    int classID;
    int firstChild;
    int nextSibling;
};
typedef std::vector<ClassTreeNode, stl_allocator<ClassTreeNode, kMemTempAlloc> > ClassTree;
typedef std::vector<int, stl_allocator<int, kMemTempAlloc> > NodeIndexTable;

// Adds the whole base chain before the class itself, so a parent's index is lower than its
// children's whatever order the ids come in. Every id on the chain must be a valid index of
// nodeOf.
int GetOrCreateNode(RTTI* rtti, ClassTree& tree, NodeIndexTable& nodeOf)
{
    if (nodeOf[rtti->classID] != -1)
        return nodeOf[rtti->classID];
    int parent = rtti->base ? GetOrCreateNode(rtti->base, tree, nodeOf) : -1;
    int node = (int)tree.size();
    tree.push_back(ClassTreeNode{rtti->classID, -1, -1});
    nodeOf[rtti->classID] = node;
    if (parent != -1)
    {
        // Prepending needs no walk to the end of the list: after children A and then B, firstChild
        // is B and B's nextSibling is A.
        tree[node].nextSibling = tree[parent].firstChild;  // latest added first
        tree[parent].firstChild = node;
    }
    return node;
}

// Numbers the subtree at node from start; returns the subtree's count.
int NumberSubtree(const ClassTree& tree, int node, int start, RTTI::DerivedFromInfo* ranges)
{
    // The node takes start itself and its children take consecutive blocks after it, so a class
    // and all its descendants fill [start, start + count) without gaps. With start 3 and two leaf
    // children, the children get 4 and 5 and the node's count is 3.
    int count = 1;
    for (int child = tree[node].firstChild; child != -1; child = tree[child].nextSibling)
        count += NumberSubtree(tree, child, start + count, ranges);
    ranges[tree[node].classID].start = start;
    ranges[tree[node].classID].count = count;
    return count;
}
}

RTTI* Object::ClassIDToRTTI(int classID)
{
    // The cast turns a negative id into a large number, so one comparison checks both ends of the
    // table. Ids outside it go to the map.
    if ((unsigned)classID < (unsigned)kMaxClassIDCount)
        return gClassIDTable[classID];
    if (gClassIDMap == NULL)
        return NULL;
    ClassIDMap::iterator it = gClassIDMap->find(classID);
    return it == gClassIDMap->end() ? NULL : it->second;
}

// The root has neither base nor factory, so Produce returns null for its id.
void Object::RegisterClassA()
{
    RegisterClassA(kClassIDObject, &ms_RTTI, NULL, "Object", sizeof(Object), NULL, true, false);
}

void Object::RegisterClassA(int classID, RTTI* record, RTTI* base, const char* name, int size,
                            ObjectFactoryFunction factory, bool isAbstract, bool isSealed)
{
    EnsureRegistryTables();
    // This return precedes every write, so a repeated registration leaves even the record passed
    // in untouched.
    if (gClassIDMap->find(classID) != gClassIDMap->end())
        return;  // the first registration of an id wins
    // The derived range is not set here; it stays as it was until InitializeAllClasses numbers the
    // tree.
    record->base = base;
    record->factory = factory;
    record->className = name;
    record->classID = classID;
    record->size = size;
    record->isAbstract = isAbstract;
    record->isSealed = isSealed;
    // MarkDeprecated has to come after registration: before it the id is not found, and this line
    // would clear the flag anyway.
    record->isDeprecated = false;
    (*gClassIDMap)[classID] = record;
    if ((unsigned)classID < (unsigned)kMaxClassIDCount)
        gClassIDTable[classID] = record;
    (*gClassNameMap)[name] = classID;
}

void RegisterInitializeClassCallback(int classID, ClassHookFunction registerClass, ClassHookFunction initClass,
                                     ClassHookFunction postInitClass, ClassHookFunction cleanupClass)
{
    if (gClassHooks == NULL)
        gClassHooks = QORVA_NEW(ClassHookTable, kMemBaseObject)();
    // The table grows just far enough to hold the id, with empty rows for the gap: id 5 on an
    // empty table makes six rows.
    if ((size_t)classID >= gClassHooks->size())
        gClassHooks->resize(classID + 1, ClassHooks{NULL, NULL, NULL, NULL});
    ClassHooks& hooks = (*gClassHooks)[classID];
    // Any non-null hook marks the row as taken, so registering four nulls leaves the id free.
    if (hooks.registerClass || hooks.initClass || hooks.postInitClass || hooks.cleanupClass)
        ErrorString(Format("ClassID: %d is already registered. ClassID's have to be unique", classID));
    hooks = ClassHooks{registerClass, initClass, postInitClass, cleanupClass};
}

void Object::InitializeAllClasses()
{
    // These hooks come first because classes they register must be in the map before the tree is
    // built from it.
    if (gClassHooks)
        for (size_t i = 0; i < gClassHooks->size(); ++i)
            if ((*gClassHooks)[i].registerClass)
                (*gClassHooks)[i].registerClass();
    // Without any hook or earlier registration the maps would still be null, and the loops below
    // dereference gClassIDMap.
    EnsureRegistryTables();
    ms_MaxClassID = kMaxClassIDCount;

    ClassTree tree;
    NodeIndexTable nodeOf(ms_MaxClassID, -1);
    // The map runs in id order, which need not follow inheritance; GetOrCreateNode puts the bases
    // in first. Ids from ms_MaxClassID up are left out, having no entry in nodeOf or in the range
    // array.
    for (ClassIDMap::iterator it = gClassIDMap->begin(); it != gClassIDMap->end(); ++it)
        if (it->first < ms_MaxClassID)
            GetOrCreateNode(it->second, tree, nodeOf);

    // A repeated call drops the earlier array and numbers everything afresh.
    QORVA_FREE(kMemBaseObject, ms_IsDerivedFromImpl);
    ms_IsDerivedFromImpl = (RTTI::DerivedFromInfo*)QORVA_MALLOC_ALIGNED(
        kMemBaseObject, sizeof(RTTI::DerivedFromInfo) * ms_MaxClassID, 16);
    // Ids without a class keep a count of 0, an empty range, and a negative start that the
    // numbering from 0 never gives out.
    for (int i = 0; i < ms_MaxClassID; ++i)
        ms_IsDerivedFromImpl[i] = RTTI::DerivedFromInfo{(int32_t)0x80000000, 0};

    // Roots: Object first (start 0), then any class registered without a base.
    int start = 0;
    // Each root begins where the previous tree ended, so the ranges of separate trees never
    // overlap: after a first tree of 5 classes the next root starts at 5.
    for (size_t node = 0; node < tree.size(); ++node)
    {
        RTTI* rtti = ClassIDToRTTI(tree[node].classID);
        if (rtti->base == NULL)
            start += NumberSubtree(tree, (int)node, start, ms_IsDerivedFromImpl);
    }
    // Each record gets its own copy of its range, so the numbers must be final before this loop.
    for (ClassIDMap::iterator it = gClassIDMap->begin(); it != gClassIDMap->end(); ++it)
        if (it->first < ms_MaxClassID)
            it->second->derivedFromInfo = ms_IsDerivedFromImpl[it->first];
}

namespace
{
// The member pointer picks which of the four hooks to run. Rows go by ascending id, not by
// inheritance, so a derived class's hook may run before its base's.
void CallHooks(ClassHookFunction ClassHooks::*which)
{
    if (gClassHooks == NULL)
        return;
    for (size_t i = 0; i < gClassHooks->size(); ++i)
        if ((*gClassHooks)[i].*which)
            ((*gClassHooks)[i].*which)();
}
}

void Object::CallInitializeClass()
{
    CallHooks(&ClassHooks::initClass);
}

// A separate pass over all ids: when it follows CallInitializeClass, a hook here can count on
// every initClass hook having run.
void Object::CallPostInitializeClass()
{
    CallHooks(&ClassHooks::postInitClass);
}

// Drops the hook table as well, so later hook passes do nothing until a callback is registered
// again. The class maps stay until CleanupClassRegistryTables.
void Object::CleanupAllClasses()
{
    CallHooks(&ClassHooks::cleanupClass);
    QORVA_DELETE(gClassHooks, kMemBaseObject);
    gClassHooks = NULL;
}

// An unknown id gives an empty text, never null, so the result can be printed unchecked.
const char* Object::ClassIDToString(int classID)
{
    RTTI* rtti = ClassIDToRTTI(classID);
    return rtti ? rtti->className : "";
}

int Object::StringToClassID(const char* name)
{
    if (gClassNameMap == NULL || name == NULL)
        return -1;
    ClassNameMap::iterator it = gClassNameMap->find(name);
    return it == gClassNameMap->end() ? -1 : it->second;
}

int Object::StringToClassIDCaseInsensitive(const QorvaStr& name)
{
    if (gClassNameMap == NULL)
        return -1;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; };
    // The map is sorted by exact bytes, so ignoring case takes a linear scan. If two names differ
    // only in case, the first in byte order wins.
    for (ClassNameMap::iterator it = gClassNameMap->begin(); it != gClassNameMap->end(); ++it)
    {
        const char* a = it->first;
        size_t i = 0;
        while (a[i] && i < name.size() && lower(a[i]) == lower(name[i]))
            ++i;
        // Both texts must end together: "Game" against "GameManager" stops at index 4, where the
        // longer name goes on, and does not match.
        if (a[i] == 0 && i == name.size())
            return it->second;
    }
    return -1;
}

// The result 0 covers both an unknown id and a class without a base; callers cannot tell them
// apart.
int Object::GetSuperClassID(int classID)
{
    RTTI* rtti = ClassIDToRTTI(classID);
    return (rtti && rtti->base) ? rtti->base->classID : 0;
}

bool Object::IsClassIDSealed(int classID)
{
    RTTI* rtti = ClassIDToRTTI(classID);
    return rtti && rtti->isSealed;
}

bool Object::IsClassIDDeprecated(int classID)
{
    RTTI* rtti = ClassIDToRTTI(classID);
    return rtti && rtti->isDeprecated;
}

void Object::MarkDeprecated(int classID)
{
    if (RTTI* rtti = ClassIDToRTTI(classID))
        rtti->isDeprecated = true;
}

// Matches are appended in ascending id order, and what result already holds is kept.
void Object::FindAllDerivedClasses(int classID, dynamic_array<int>& result, bool onlyNonAbstract)
{
    if (gClassIDMap == NULL)
        return;
    for (ClassIDMap::iterator it = gClassIDMap->begin(); it != gClassIDMap->end(); ++it)
    {
        if (!IsDerivedFromClassID(it->first, classID))
            continue;
        if (onlyNonAbstract && it->second->isAbstract)
            continue;
        result.push_back(it->first);
    }
}

Object* Object::Produce(int classID, int instanceID, MemLabelIdentifier label, ObjectCreationMode mode)
{
    RTTI* rtti = ClassIDToRTTI(classID);
    if (rtti == NULL || rtti->factory == NULL)
        return NULL;
    Object* o = rtti->factory(label, mode);
    if (o == NULL)
        return NULL;
    // A nonzero id is the caller's choice and is set before registration, which needs it. In modes
    // other than the two tested here the object keeps that id but is not registered by this
    // function. Zero asks for a newly allocated id.
    if (instanceID != 0)
    {
        o->SetInstanceID(instanceID);
        CalculateCachedClassID(o);
        if (mode == kCreateObjectDefault)
            RegisterInstanceID(o);
        else if (mode == kCreateObjectDefaultNoLock)
            RegisterInstanceIDNoLock(o);
    }
    else if (mode == kCreateObjectDefaultNoLock)
        AllocateAndAssignInstanceIDNoLock(o);
    else
        AllocateAndAssignInstanceID(o);
    return o;
}

// Frees the registry tables; the start-up stop function runs it after Object::StaticDestroy.
void CleanupClassRegistryTables()
{
    QORVA_DELETE(gClassIDMap, kMemBaseObject);
    gClassIDMap = NULL;
    // The direct table must be emptied along with the map, or ClassIDToRTTI would go on answering
    // from it.
    std::fill(gClassIDTable, gClassIDTable + Object::kMaxClassIDCount, (RTTI*)NULL);
    QORVA_DELETE(gClassNameMap, kMemBaseObject);
    gClassNameMap = NULL;
}
