// The TerrainPhysics module: the terrain collider class, its two scripting calls, the module
// interface through which the terrain module gives a new terrain game object its collider, and
// the link through which the heightmap edits its physics height field in place.
#include "Foundation/Memory/MemoryManager.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"
#include "Physics/PhysicsHeightField.h"
#include "Terrain/TerrainPhysics/TerrainCollider.h"
#include "TerrainPhysicsModuleBindings.gen.h"
#include "Objects/Modules/InternalCallRegistration.h"

#include <cstddef>

// The heightmap's description and the physics module's are the same record.
static_assert(sizeof(TerrainHeightFieldDescription) == sizeof(PhysicsHeightFieldDescription));
// Equal size alone would still pass if two fields had traded places, so the offsets are compared
// as well. ModifySamples reads one record through the other's type and depends on this; a field
// added to both records needs its own line here.
static_assert(offsetof(TerrainHeightFieldDescription, rows) == offsetof(PhysicsHeightFieldDescription, rows));
static_assert(offsetof(TerrainHeightFieldDescription, columns) == offsetof(PhysicsHeightFieldDescription, columns));
static_assert(offsetof(TerrainHeightFieldDescription, format) == offsetof(PhysicsHeightFieldDescription, format));
static_assert(offsetof(TerrainHeightFieldDescription, samples) == offsetof(PhysicsHeightFieldDescription, samples));
static_assert(offsetof(TerrainHeightFieldDescription, sampleStride) == offsetof(PhysicsHeightFieldDescription, sampleStride));
static_assert(offsetof(TerrainHeightFieldDescription, thickness) == offsetof(PhysicsHeightFieldDescription, thickness));
static_assert(offsetof(TerrainHeightFieldDescription, convexEdgeThreshold) == offsetof(PhysicsHeightFieldDescription, convexEdgeThreshold));
static_assert(offsetof(TerrainHeightFieldDescription, flags) == offsetof(PhysicsHeightFieldDescription, flags));

namespace
{
class TerrainPhysics : public ITerrainPhysics
{
public:
    // Adds the collider by class name and then links the data. With null data the component is
    // still added, just with no terrain data assigned here.
    void CreateTerrainCollider(GameObject& gameObject, Object* data) override
    {
        QorvaStr error;
        // The dynamic_cast yields null both for a null result and for a component of another
        // class, so the single test below covers both.
        TerrainCollider* collider = dynamic_cast<TerrainCollider*>(gameObject.AddComponentByName("TerrainCollider", &error));
        if (collider != nullptr && data != nullptr)
            collider->SetTerrainData(data->GetInstanceID());
    }
};

// Matches the modifier signature the heightmap side expects, so the field stays an untyped pointer
// here. The description is reinterpreted in place, not converted field by field.
bool ModifySamples(void* field, int startColumn, int startRow, const TerrainHeightFieldDescription& description)
{
    return ModifyPhysicsHeightFieldSamples(field, startColumn, startRow, reinterpret_cast<const PhysicsHeightFieldDescription&>(description));
}

void RegisterModuleClasses(ClassRegistrationContext&) { RegisterTerrainColliderClass(); }

void RegisterTerrainPhysicsBindings() { RegisterBindingGroup(kTerrainPhysicsBindingNames, kTerrainPhysicsBindingFunctions); }

void SetupTerrainPhysicsModule()
{
    // The memory label has to match the one given to QORVA_DELETE in the cleanup.
    SetITerrainPhysics(QORVA_NEW(TerrainPhysics, kMemTerrainPhysics)());
    SetTerrainHeightFieldSampleModifier(ModifySamples);
}

// Undoes the setup in reverse order. The interface pointer is cleared before the object is
// deleted, so GetITerrainPhysics cannot hand out a dead object, and the null test lets the cleanup
// run when no interface is set.
void CleanupTerrainPhysicsModule()
{
    SetTerrainHeightFieldSampleModifier(nullptr);
    if (ITerrainPhysics* physics = GetITerrainPhysics())
    {
        SetITerrainPhysics(nullptr);
        QORVA_DELETE(physics, kMemTerrainPhysics);
    }
}

struct TerrainPhysicsModuleRecord
{
    // Runs during static initialisation, when the global below is constructed. It only stores
    // function pointers; the interface object is not created until the setup callback is called.
    TerrainPhysicsModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterModuleClasses;
        callbacks.registerICalls = RegisterTerrainPhysicsBindings;
        callbacks.setup = SetupTerrainPhysicsModule;
        callbacks.cleanup = CleanupTerrainPhysicsModule;
        SetModuleCallbacks(kModuleTerrainPhysics, callbacks);
    }
} gTerrainPhysicsModuleRecord;

// Resolves a scripting wrapper to its native collider for both calls below. A null wrapper, a
// wrapper without a native object and an object of another class all take the same exception path.
TerrainCollider& ColliderOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr || !native->IsDerivedFrom(kClassIDTerrainCollider))
        Scripting::RaiseNullExceptionObject(self);
    // Relies on the raise above not returning, since native may be null or of the wrong class
    // there.
    return *static_cast<TerrainCollider*>(native);
}
}  // namespace

extern "C" {
MonoObject* TerrainCollider_get_terrainData(MonoObject* self)
{
    TerrainData* data = ColliderOf(self).GetTerrainData();
    // A collider without data gives the script a null reference, not an exception.
    return data != nullptr ? Scripting::ScriptingWrapperFor(data) : nullptr;
}
void TerrainCollider_set_terrainData(MonoObject* self, MonoObject* value)
{
    ColliderOf(self).SetTerrainData(Scripting::GetInstanceIDFor(value));
}
}  // extern "C"
