/*
 * Keeps three tables keyed by class id that say which components a class needs, which it excludes
 * and whether it may repeat on one game object. A rule is given once for a base class and stored
 * under every class derived from it, so a question is a single lookup by exact class id. The
 * tables sit behind one shared pointer: the first question allocates and fills them, and releasing
 * them makes the next question start over. The add functions write through that pointer directly,
 * so the tables must have been built before they are called.
 */
#include "GameManagers/ComponentRequirement.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Startup/StartupTable.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/Object.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{
typedef std::map<int, ComponentClassList, std::less<int>, stl_allocator<std::pair<const int, ComponentClassList>, kMemResource> >
    ClassListMap;
typedef std::set<int, std::less<int>, stl_allocator<int, kMemResource> > ClassSet;

// All three tables live in one allocation, so a single delete drops them together.
struct RequirementTables
{
    ClassListMap required;
    ClassListMap conflicting;
    ClassSet multipleAllowed;
    // Tells filled tables from merely allocated ones; GetTables runs the rule list while this is
    // false.
    bool built = false;
};

RequirementTables* gTables = NULL;

void ReleaseTables(void*)
{
    ReleaseComponentRequirementTables();
}
// The first argument is NULL because the tables are made on demand; only their release has to be
// registered.
StartupTableRegistration gTablesRegistration(NULL, &ReleaseTables);

RequirementTables& GetTables()
{
    if (gTables == NULL)
        gTables = QORVA_NEW(RequirementTables, kMemResource)();
    if (!gTables->built)
        BuildComponentRequirementTables();
    return *gTables;
}

// Keeps the list sorted and free of duplicates: 5 put into {3, 7} gives {3, 5, 7}, and a second 5
// changes nothing. Component::CanRemoveComponent searches these lists with binary_search, so
// nothing may be appended out of order.
void InsertSorted(ComponentClassList& list, int classID)
{
    ComponentClassList::iterator it = std::lower_bound(list.begin(), list.end(), classID);
    if (it == list.end() || *it != classID)
        list.insert(it, classID);
}

// The class and every class derived from it (abstract ones included); the id alone when the class
// is not registered in this build.
void ForClassAndDerived(int classID, ClassListMap& map, int value)
{
    dynamic_array<int> classes(kMemTempAlloc);
    if (Object::ClassIDToRTTI(classID) != NULL)
        Object::FindAllDerivedClasses(classID, classes, false);
    // Makes sure the class itself gets the rule even when the derived-class search was skipped or
    // did not return it.
    if (std::find(classes.begin(), classes.end(), classID) == classes.end())
        classes.push_back(classID);
    for (int c : classes)
        InsertSorted(map[c], value);
}

// The needed class comes first and the classes that need it follow, the reverse of
// AddComponentRequirement.
void AddRequirements(int required, std::initializer_list<int> classes)
{
    for (int c : classes)
        AddComponentRequirement(c, required);
}

// Records one direction only: each class on the left excludes each on the right. A pair that must
// hold both ways takes a second call with the lists swapped, as for MeshFilter and TextMesh.
void AddConflicts(std::initializer_list<int> classes, std::initializer_list<int> conflicting)
{
    for (int a : classes)
        for (int b : conflicting)
            AddComponentConflict(a, b);
}
}  // namespace

void AddComponentRequirement(int classID, int requiredClassID)
{
    ForClassAndDerived(classID, gTables->required, requiredClassID);
}

void AddComponentConflict(int classID, int conflictingClassID)
{
    // -1 stands for no class, so such a pair adds no rule.
    if (classID == -1 || conflictingClassID == -1)
        return;
    // Only the left class is spread over its derived classes. The right one is stored as given, so
    // a reader has to test derivation from it, as FindConflictWithPendingComponents does.
    ForClassAndDerived(classID, gTables->conflicting, conflictingClassID);
}

void BuildComponentRequirementTables()
{
    if (gTables == NULL)
        gTables = QORVA_NEW(RequirementTables, kMemResource)();
    // A rebuild also discards rules that were added from outside the list below, and it
    // invalidates list references handed out earlier.
    gTables->required.clear();
    gTables->conflicting.clear();
    gTables->multipleAllowed.clear();
    gTables->built = true;

    AddRequirements(ClassID(Transform),
                    {ClassID(Renderer), ClassID(MeshFilter), ClassID(ParticleAnimator), ClassID(EllipsoidParticleEmitter),
                     ClassID(WorldParticleCollider), ClassID(ParticleSystem), ClassID(ParticleSystemRenderer), ClassID(Camera),
                     ClassID(Light), ClassID(SpriteRenderer), ClassID(Rigidbody), ClassID(Rigidbody2D), ClassID(Collider2D),
                     ClassID(Joint2D), ClassID(GUIElement), ClassID(AudioSource), ClassID(AudioListener),
                     ClassID(AudioReverbZone), ClassID(TextMesh), ClassID(Collider), ClassID(Halo), ClassID(Cloth)});
    AddRequirements(ClassID(Rigidbody2D), {ClassID(Joint2D), ClassID(ConstantForce2D)});
    AddRequirements(ClassID(Rigidbody), {ClassID(Joint), ClassID(ConstantForce)});
    AddRequirements(ClassID(AudioBehaviour),
                    {ClassID(AudioLowPassFilter), ClassID(AudioEchoFilter), ClassID(AudioDistortionFilter),
                     ClassID(AudioReverbFilter), ClassID(AudioHighPassFilter), ClassID(AudioChorusFilter)});
    AddRequirements(ClassID(MeshRenderer), {ClassID(TextMesh)});
    AddRequirements(ClassID(Camera), {ClassID(FlareLayer), ClassID(GUILayer)});
    AddRequirements(ClassID(RectTransform), {ClassID(Canvas)});
    AddRequirements(ClassID(SkinnedMeshRenderer), {ClassID(Cloth)});

    AddConflicts({ClassID(MeshFilter)}, {ClassID(TextMesh)});
    AddConflicts({ClassID(TextMesh)}, {ClassID(MeshFilter)});
    AddConflicts({ClassID(MeshFilter), ClassID(MeshRenderer)}, {ClassID(SpriteRenderer)});
    AddConflicts({ClassID(SpriteRenderer)}, {ClassID(MeshFilter), ClassID(MeshRenderer)});
    AddConflicts({ClassID(Rigidbody), ClassID(Collider), ClassID(Joint), ClassID(ConstantForce)},
                 {ClassID(Rigidbody2D), ClassID(Collider2D), ClassID(Joint2D)});
    AddConflicts({ClassID(Rigidbody2D), ClassID(Collider2D), ClassID(Joint2D)},
                 {ClassID(Rigidbody), ClassID(Collider), ClassID(Joint), ClassID(ConstantForce)});
    AddConflicts({ClassID(PhysicsUpdateBehaviour2D)}, {ClassID(Rigidbody), ClassID(Collider), ClassID(Joint)});
    // Effector2D stands on both sides, so two effectors of whatever derived class exclude each
    // other.
    AddConflicts({ClassID(Effector2D)}, {ClassID(Rigidbody), ClassID(Collider), ClassID(Effector2D)});

    // The question is asked by exact id, so naming a base class here would not cover its derived
    // classes; a new repeatable class needs its own entry.
    const int multiple[] = {ClassID(SpringJoint2D), ClassID(DistanceJoint2D), ClassID(FixedJoint2D), ClassID(FrictionJoint2D),
                            ClassID(HingeJoint2D), ClassID(RelativeJoint2D), ClassID(TargetJoint2D), ClassID(SliderJoint2D),
                            ClassID(WheelJoint2D), ClassID(ConstantForce2D), ClassID(HingeJoint), ClassID(FixedJoint),
                            ClassID(CharacterJoint), ClassID(ConfigurableJoint), ClassID(SpringJoint), ClassID(AudioSource),
                            ClassID(Skybox), ClassID(OffMeshLink), ClassID(MonoBehaviour), ClassID(NetworkView),
                            ClassID(BoxCollider), ClassID(SphereCollider), ClassID(CapsuleCollider), ClassID(MeshCollider),
                            ClassID(CircleCollider2D), ClassID(BoxCollider2D), ClassID(EdgeCollider2D),
                            ClassID(PolygonCollider2D)};
    gTables->multipleAllowed.insert(std::begin(multiple), std::end(multiple));
}

void ReleaseComponentRequirementTables()
{
    // List references returned by the two getters die with the tables and must not be kept across
    // this call.
    QORVA_DELETE(gTables, kMemResource);
    gTables = NULL;
}

const ComponentClassList& GetRequiredComponentClasses(int classID)
{
    // The index operator inserts an empty list for an unknown class, so even this question can
    // write to the table. Map nodes do not move, so references returned before stay valid.
    return GetTables().required[classID];
}

const ComponentClassList& GetConflictingComponentClasses(int classID)
{
    // One shared empty list lets the function return a reference without adding an entry to the
    // table.
    static const ComponentClassList kNone;
    const ClassListMap& conflicting = GetTables().conflicting;
    ClassListMap::const_iterator it = conflicting.find(classID);
    return it == conflicting.end() ? kNone : it->second;
}

bool IsMultipleComponentAllowed(int classID)
{
    return GetTables().multipleAllowed.count(classID) != 0;
}

int FindConflictWithPendingComponents(const dynamic_array<ComponentRequest>& pending, int classID)
{
    if (pending.empty())
        return -1;
    const ComponentClassList& conflicts = GetConflictingComponentClasses(classID);
    // Requests are tried in their pending order, and the result is the listed class, not the
    // request's own: for Rigidbody2D, a pending class derived from Collider gives the id of
    // Collider.
    for (const ComponentRequest& request : pending)
        for (int conflict : conflicts)
            if (Object::IsDerivedFromClassID(request.classID, conflict))
                return conflict;
    return -1;
}

bool GameObject::CanAddComponent(int classID) const
{
    // An existing component of a derived class blocks the addition too, unless this exact class
    // may repeat. Only components already on the object count here; pending requests are checked
    // separately by FindConflictWithPendingComponents.
    if (CountDerivedComponents(classID) > 0 && !IsMultipleComponentAllowed(classID))
        return false;
    return FindConflictingComponentPtr(classID) == NULL;
}
