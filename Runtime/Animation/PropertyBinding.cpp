/*
 * Resolves animation curves to the places they write to, and reads and writes values there.
 * CreateGenericBinding turns names into hashes, the Resolve functions look those up on a game
 * object through cached property tables or custom handlers, and the resulting CurveTarget drives
 * the get and set functions. The legacy path starts from attribute text instead and adds material
 * targets and type tree lookups, falling back to the generic path for other components. The
 * tables, handlers and legacy trees are shared state that lives from CreatePropertyBindingCache to
 * DestroyPropertyBindingCache.
 */
#include "Animation/PropertyBinding.h"

#include "Animation/AnimationClip.h"
#include "Animation/TransformBinding.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoScript.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/Renderer.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Shaders/Materials/Material.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
const uint32_t kMetaNotAnimatable = 0x800000;
const uint32_t kMetaTreatAsBool = 0x100;
// Set in a type tree byte offset that counts from the managed script instance instead of the
// native object; it must be masked off before the offset is added to a base.
const uint32_t kScriptOffsetBit = 0x80000000u;
// The Mono type code of a reference to a class, as returned by mono_type_get_type.
const int kManagedTypeClass = 18;

// One bindable field. The offset counts from the native component in a class table and from the
// managed instance in a script table; referencedClassID is nonzero only for object references.
struct PropertyEntry
{
    uint32_t hash;
    int32_t offset;
    uint32_t kind;
    int32_t referencedClassID;
};

// One allocation: the header, then `count` entries sorted by hash.
struct PropertyTable
{
    // Identifies a script table; null in the tables of native classes.
    MonoClass* managedClass;
    int32_t classID;
    uint32_t count;
    PropertyEntry* Entries() { return reinterpret_cast<PropertyEntry*>(this + 1); }
};

// Ties a class to a handler slot. The list keeps registration order, which decides between several
// handlers that would accept the same attribute.
struct Registration
{
    int32_t classID;
    int32_t customType;
};

// Native class tables stay until the cache is destroyed, while script tables are also dropped when
// assemblies reload. The handlers are borrowed pointers that the cache does not delete.
struct PropertyBindingCache
{
    dynamic_array<Registration> registrations{kMemAnimation};
    CustomBindingHandler* handlers[kCustomBindingSlots] = {};
    PropertyTable* classTables[kPropertyBindingClassCount] = {};
    dynamic_array<PropertyTable*> scriptTables{kMemDynamicArray};
    uint32_t isActiveHash = 0;
};

// Null before creation and after destruction; the binding functions then bind nothing.
PropertyBindingCache* gCache = nullptr;

// The legacy binder: one type tree per class met on the legacy path (scripts excepted).
typedef std::map<int, TypeTree*, std::less<int>, stl_allocator<std::pair<const int, TypeTree*>, kMemAnimation>> LegacyTreeMap;
LegacyTreeMap* gLegacyTrees = nullptr;

// Script tables are keyed by MonoClass pointers and hold managed offsets, neither of which can be
// kept across an assembly reload. ResolveScriptBinding builds them again when next needed.
void FreeScriptTables()
{
    if (gCache == nullptr)
        return;
    for (PropertyTable* table : gCache->scriptTables)
        QORVA_FREE(kMemAnimation, table);
    gCache->scriptTables.clear_dealloc();
}

// Builds the table of an object's bindable fields from its type tree: hashes continue the parent's
// running CRC with "." and the field name.
PropertyTable* BuildPropertyTable(int classID, MonoObject* instance, MonoClass* managedClass, Object& object)
{
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(object, tree, 0);
    dynamic_array<PropertyEntry> entries(kMemTempAlloc);
    dynamic_array<uint32_t> running(kMemTempAlloc);
    running.resize_initialized(tree.GetNodeCount(), kPathHashStart);
    // Node 0 is the root and has no name in the path. A parent comes before its children, so its
    // running hash is ready when they need it.
    for (size_t n = 1; n < tree.GetNodeCount(); ++n)
    {
        const TypeTreeNode& node = tree.GetNode(n);
        const TypeTreeIterator it(&tree, n);
        const size_t parent = it.Parent().GetIndex();
        const char* name = it.Name();
        // A top-level field starts the path without a dot. A field "x" inside "m_Size" is hashed
        // as "m_Size.x", the same text a binding's attribute is hashed from.
        running[n] = parent == 0 ? UpdateCRC32(kPathHashStart, name, std::strlen(name))
                                 : AppendPathHash(running[parent], name, std::strlen(name), '.');
        // Only the entry is skipped; the running hash is already stored, so children of this field
        // can still be bound.
        if ((node.m_MetaFlag & kMetaNotAnimatable) != 0)
            continue;
        const char* type = it.Type();
        uint32_t kind = 0;
        if (std::strcmp(type, "float") == 0)
            kind = kTargetFloat;
        else if (std::strcmp(type, "bool") == 0 || (std::strcmp(type, "UInt8") == 0 && (node.m_MetaFlag & kMetaTreatAsBool) != 0))
            kind = kTargetBool;
        const uint32_t offset = uint32_t(it.ByteOffset());
        PropertyEntry entry{FinishPathHash(running[n]), 0, kind, 0};
        if (instance == nullptr)
        {
            // Without a managed instance only floats and bools stored in the native object count.
            if (it.ByteOffset() == -1 || (offset & kScriptOffsetBit) != 0 || kind == 0)
                continue;
            entry.offset = int32_t(offset);
        }
        else
        {
            // For a script the rule is reversed: native fields of the behaviour are left out,
            // because LookUp adds these offsets to the managed instance. An offset of 0x80000018
            // becomes 0x18.
            if (it.ByteOffset() == -1 || (offset & kScriptOffsetBit) == 0)
                continue;
            if (kind != 0)
                entry.offset = int32_t(offset & ~kScriptOffsetBit);
            else
            {
                // An object reference held by a top-level script field whose declared type is an
                // engine class other than scripts.
                if (parent != 0 || managedClass == nullptr)
                    continue;
                MonoClassField* field = mono_class_get_field_from_name(managedClass, name);
                MonoType* fieldType = field ? mono_field_get_type(field) : nullptr;
                if (fieldType == nullptr || mono_type_get_type(fieldType) != kManagedTypeClass)
                    continue;
                const int referenced = GetScriptingManagerPtr()
                                           ? GetScriptingManager().ClassIDForScriptingClass(mono_type_get_class(fieldType))
                                           : 0;
                if (referenced <= 0 || referenced == kClassIDMonoBehaviour || Object::ClassIDToRTTI(referenced) == nullptr)
                    continue;
                entry.kind = kTargetObjectReference;
                entry.referencedClassID = referenced;
                // Mono's field offset counts from the start of the managed object, the same base
                // that the float and bool entries use.
                entry.offset = int32_t(mono_field_get_offset(field));
            }
        }
        entries.push_back(entry);
    }
    // LookUp searches by bisection and needs this order. Being stable, the sort leaves the field
    // met first in front when two hashes are equal, and that one is found.
    std::stable_sort(entries.begin(), entries.end(), [](const PropertyEntry& a, const PropertyEntry& b) { return a.hash < b.hash; });
    // The entries follow the header directly, as Entries() expects. On a 64-bit platform both take
    // 16 bytes, so three entries need 16 + 3 * 16 = 64 bytes.
    PropertyTable* table = static_cast<PropertyTable*>(
        QORVA_MALLOC_ALIGNED(kMemAnimation, sizeof(PropertyTable) + sizeof(PropertyEntry) * entries.size(), alignof(PropertyTable)));
    table->managedClass = managedClass;
    table->classID = classID;
    table->count = uint32_t(entries.size());
    if (!entries.empty())
        std::memcpy(table->Entries(), entries.data(), sizeof(PropertyEntry) * entries.size());
    return table;
}

// Finds the attribute hash in the sorted table and fills the target with base plus offset. The
// result is a bool or float code, or for an object reference the class id of the field's declared
// type. If the hash is unknown or the field does not suit the sort of curve, the target is reset
// to unbound.
int LookUp(PropertyTable& table, const GenericBinding& binding, uint8_t* base, Object& owner, CurveTarget& out)
{
    PropertyEntry* first = table.Entries();
    PropertyEntry* last = first + table.count;
    PropertyEntry* found = std::lower_bound(first, last, binding.attribute,
                                            [](const PropertyEntry& e, uint32_t hash) { return e.hash < hash; });
    if (found != last && found->hash == binding.attribute)
    {
        out.address = base + found->offset;
        out.kind = found->kind;
        out.targetObject = &owner;
        if (!binding.isPPtrCurve && found->kind == kTargetBool)
            return kBindBoolValue;
        if (!binding.isPPtrCurve && found->kind == kTargetFloat)
            return kBindFloatValue;
        if (binding.isPPtrCurve && found->kind == kTargetObjectReference)
            return found->referencedClassID;
    }
    out.address = nullptr;
    out.targetObject = nullptr;
    out.kind = kUnbound;
    return kBindNothing;
}

MonoScript* ScriptOf(const GenericBinding& binding)
{
    return PPtr<MonoScript>::FromInstanceID(binding.script.GetInstanceID()).Dereference();
}

// The first script component whose class is the script's class or derives from it.
MonoBehaviour* FindScriptComponent(GameObject& go, MonoScript* script)
{
    MonoClass* wanted = script ? script->GetClass() : nullptr;
    if (wanted == nullptr)
        return nullptr;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Qorva::Component& component = go.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(kClassIDMonoBehaviour))
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        MonoClass* klass = behaviour.GetClass();
        // The last argument leaves interfaces out of the test, so only class inheritance counts.
        if (klass != nullptr && (klass == wanted || mono_class_is_subclass_of(klass, wanted, false)))
            return &behaviour;
    }
    return nullptr;
}

// Uses the table of the component's own class, which may derive from the script's class and have
// more fields. Without a matching component or a managed instance, nothing binds and the target
// stays as it was.
int ResolveScriptBinding(const GenericBinding& binding, GameObject& go, CurveTarget& out)
{
    MonoBehaviour* behaviour = FindScriptComponent(go, ScriptOf(binding));
    MonoObject* instance = behaviour ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
        return kBindNothing;
    MonoClass* klass = behaviour->GetClass();
    PropertyTable* table = nullptr;
    for (PropertyTable* candidate : gCache->scriptTables)
        if (candidate->managedClass == klass)
        {
            table = candidate;
            break;
        }
    if (table == nullptr)
    {
        table = BuildPropertyTable(kClassIDMonoBehaviour, instance, klass, *behaviour);
        gCache->scriptTables.push_back(table);
    }
    // The address points into the managed instance, so the target is usable only as long as that
    // instance lives.
    return LookUp(*table, binding, reinterpret_cast<uint8_t*>(instance), *behaviour, out);
}

// The custom-type route: the first component of the class (a script component of the binding's
// script for class 114) through the handler of the slot.
int ResolveCustomBinding(const GenericBinding& binding, GameObject& go, CurveTarget& out)
{
    if (binding.customType >= kCustomBindingSlots || gCache->handlers[binding.customType] == nullptr)
        return kBindNothing;
    Object* component = binding.classID == kClassIDMonoBehaviour ? static_cast<Object*>(FindScriptComponent(go, ScriptOf(binding)))
                                                                 : go.QueryComponentImplementation(binding.classID);
    if (component == nullptr)
        return kBindNothing;
    // The handler works on a scratch target, already set up with its slot and component, so the
    // caller's target changes only when the handler accepts the binding.
    CurveTarget scratch;
    scratch.kind = binding.customType;
    scratch.handler = gCache->handlers[binding.customType];
    scratch.targetObject = component;
    const int result = scratch.handler->BindValue(*component, binding, scratch);
    if (result != kBindNothing)
        out = scratch;
    return result;
}
}  // namespace

// Calling it again while the cache exists does nothing, so the callback is registered once.
void CreatePropertyBindingCache()
{
    if (gCache != nullptr)
        return;
    gCache = QORVA_NEW(PropertyBindingCache, kMemAnimation)();
    gCache->isActiveHash = ComputeStringCRC32("m_IsActive");
    GlobalCallbacks::Get().assembliesReloadedCallbacks.Register(FreeScriptTables);
    gLegacyTrees = QORVA_NEW(LegacyTreeMap, kMemAnimation)();
}

void DestroyPropertyBindingCache()
{
    if (gCache == nullptr)
        return;
    // The callback goes first so that a reload cannot reach a dead cache, and the script tables
    // are freed while gCache still points to them.
    GlobalCallbacks::Get().assembliesReloadedCallbacks.Unregister(FreeScriptTables);
    FreeScriptTables();
    for (PropertyTable*& table : gCache->classTables)
    {
        QORVA_FREE(kMemAnimation, table);
        table = nullptr;
    }
    QORVA_DELETE(gCache, kMemAnimation);
    gCache = nullptr;
    // The trees were constructed as objects and are deleted as such, unlike the tables, which are
    // raw allocations.
    for (auto& entry : *gLegacyTrees)
        QORVA_DELETE(entry.second, kMemAnimation);
    QORVA_DELETE(gLegacyTrees, kMemAnimation);
    gLegacyTrees = nullptr;
}

bool IsPropertyBindingCacheCreated() { return gCache != nullptr; }

size_t GetScriptPropertyTableCount() { return gCache ? gCache->scriptTables.size() : 0; }

// Needs the cache to exist; earlier calls are dropped. Several classes may share a slot, but the
// last handler given for it serves them all. A null handler empties the slot and leaves the
// registrations, which CreateGenericBinding then skips.
void RegisterCustomBinding(int classID, int customType, CustomBindingHandler* handler)
{
    if (gCache == nullptr)
        return;
    if (customType < 0 || customType >= kCustomBindingSlots)
    {
        ErrorString(Format("Custom animation binding type %d of class %d is outside the handler table", customType, classID));
        return;
    }
    if (handler != nullptr)
        gCache->registrations.push_back(Registration{classID, customType});
    gCache->handlers[customType] = handler;
}

CustomBindingHandler* GetCustomBindingHandler(int customType)
{
    return gCache && customType >= 0 && customType < kCustomBindingSlots ? gCache->handlers[customType] : nullptr;
}

void CreateGenericBinding(const char* path, int classID, int scriptInstanceID, const char* attribute, bool isPPtrCurve,
                          GenericBinding& out)
{
    out = GenericBinding();
    out.path = ComputeStringCRC32(path);
    out.attribute = ComputeStringCRC32(attribute);
    out.classID = uint16_t(classID);
    out.isPPtrCurve = isPPtrCurve ? 1 : 0;
    out.script.SetInstanceID(scriptInstanceID);
    // For a built-in animator curve the attribute hash is replaced by the curve's index, and the
    // registered handlers are not asked. IsBuiltinAnimatorCurve recognises the binding by the
    // class and custom type set here.
    if (!isPPtrCurve && classID == kClassIDAnimator)
    {
        const int index = FindBuiltinCurveIndex(out.attribute);
        if (index != -1)
        {
            out.attribute = uint32_t(index);
            out.customType = kBindingBuiltinAnimatorCurve;
            return;
        }
    }
    if (gCache == nullptr)
        return;
    // The first registration that fits the class or a base of it, and whose handler accepts the
    // attribute, wins. If none does, the custom type is left alone and the binding resolves
    // through the property tables.
    for (const Registration& r : gCache->registrations)
    {
        CustomBindingHandler* handler = gCache->handlers[r.customType];
        if (handler != nullptr && (classID == r.classID || Object::IsDerivedFromClassID(classID, r.classID)) &&
            handler->GenerateBinding(attribute, isPPtrCurve, out))
        {
            out.customType = uint8_t(r.customType);
            return;
        }
    }
}

// The custom type is tested first, because the attribute may then hold something other than a name
// hash. Next come the classes with their own rules, and last the native components with a property
// table. Returns kBindNothing when the object, component or field is missing.
int ResolveFloatBinding(const GenericBinding& binding, Transform& transform, CurveTarget& out)
{
    if (gCache == nullptr)
        return kBindNothing;
    GameObject* go = transform.GetGameObjectPtr();
    if (go == nullptr)
        return kBindNothing;
    if (binding.customType != 0)
        return ResolveCustomBinding(binding, *go, out);
    if (binding.classID == kClassIDGameObject)
    {
        // The active state is the only bindable property of a game object, and a binding with path
        // hash 0 is refused.
        if (binding.attribute != gCache->isActiveHash || binding.path == 0)
            return kBindNothing;
        out.address = nullptr;
        out.kind = kTargetGameObjectActive;
        out.targetObject = go;
        return kBindBoolValue;
    }
    // Reports a float without filling the target, so a caller that wants to write through the
    // target must check its kind as well.
    if (binding.classID == kClassIDAnimator)
        return kBindFloatValue;
    if (binding.classID == kClassIDMonoBehaviour)
        return ResolveScriptBinding(binding, *go, out);
    // Stored class ids beyond the class-id space name no class.
    if (binding.classID >= kPropertyBindingClassCount)
        return kBindNothing;
    Qorva::Component* component = go->QueryComponentImplementation(binding.classID);
    if (component == nullptr)
        return kBindNothing;
    // A reference into the cache, so the table built from the first component met serves later
    // ones of the same class. This works because the entries hold offsets, not addresses.
    PropertyTable*& table = gCache->classTables[binding.classID];
    if (table == nullptr)
        table = BuildPropertyTable(binding.classID, nullptr, nullptr, *component);
    return LookUp(*table, binding, reinterpret_cast<uint8_t*>(component), *component, out);
}

// Only custom handlers and script fields can take object references; the tables of native classes
// hold floats and bools alone.
int ResolveObjectReferenceBinding(const GenericBinding& binding, Transform& transform, CurveTarget& out)
{
    if (gCache == nullptr || transform.GetGameObjectPtr() == nullptr)
        return kBindNothing;
    if (binding.customType != 0)
        return ResolveCustomBinding(binding, *transform.GetGameObjectPtr(), out);
    if (binding.classID == kClassIDMonoBehaviour)
        return ResolveScriptBinding(binding, *transform.GetGameObjectPtr(), out);
    return kBindNothing;
}

namespace
{
// Values from -0.001 to 0.001 count as off: 0.0005 is off, -0.5 is on. NaN fails both comparisons
// and is off.
bool IsOn(float value) { return value > 0.001f || value < -0.001f; }
}

// Returns true only when a float or bool in memory changed. Active states and handler targets are
// written through their objects and report false, even if the write had an effect.
bool SetFloatValue(const CurveTarget& target, float value)
{
    switch (target.kind)
    {
        case kUnbound: return false;
        case kTargetFloat:
        {
            float& stored = *static_cast<float*>(target.address);
            // NaN on either side counts as a change, so such a curve reports one on each write.
            const bool changed = stored != value || std::isnan(stored) || std::isnan(value);
            stored = value;
            return changed;
        }
        case kTargetBool:
        {
            uint8_t& stored = *static_cast<uint8_t*>(target.address);
            // Stores exactly 0 or 1; a byte holding another nonzero value is rewritten to 1 and
            // reported as changed.
            const uint8_t next = IsOn(value) ? 1 : 0;
            const bool changed = stored != next;
            stored = next;
            return changed;
        }
        case kTargetGameObjectActive:
            static_cast<GameObject*>(target.targetObject)->SetSelfActive(IsOn(value));
            return false;
        default:
            if (target.handler)
                target.handler->SetFloatValue(target, value);
            return false;
    }
}

float GetFloatValue(const CurveTarget& target)
{
    switch (target.kind)
    {
        case kUnbound: return 0.0f;
        case kTargetFloat: return *static_cast<const float*>(target.address);
        case kTargetBool: return *static_cast<const uint8_t*>(target.address) != 0 ? 1.0f : 0.0f;
        case kTargetGameObjectActive: return static_cast<GameObject*>(target.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
        default: return target.handler ? target.handler->GetFloatValue(target) : 0.0f;
    }
}

bool SetObjectReferenceValue(const CurveTarget& target, int instanceID)
{
    if (target.kind == kUnbound)
        return false;
    if (target.kind == kTargetObjectReference)
    {
        MonoObject** field = static_cast<MonoObject**>(target.address);
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(PPtr<Object>::FromInstanceID(instanceID).Dereference());
        const bool changed = *field != wrapper;
        // A reference inside a managed object has to be stored through the write barrier, or the
        // garbage collector could miss it.
        mono_gc_wbarrier_generic_store(field, wrapper);
        return changed;
    }
    if (target.handler)
        target.handler->SetObjectReferenceValue(target, instanceID);
    return false;
}

int GetObjectReferenceValue(const CurveTarget& target)
{
    if (target.kind == kUnbound)
        return 0;
    if (target.kind == kTargetObjectReference)
        return Scripting::GetInstanceIDFor(*static_cast<MonoObject**>(target.address));
    return target.handler ? target.handler->GetObjectReferenceValue(target) : 0;
}

void NotifyTargetChanged(Object* target)
{
    if (target != nullptr)
        target->AwakeFromLoad(AwakeFromLoadMode(16));
}

bool IsBuiltinAnimatorCurve(const GenericBinding& binding)
{
    return binding.classID == kClassIDAnimator && binding.customType == kBindingBuiltinAnimatorCurve;
}

// --- legacy path -------------------------------------------------------------------------------

namespace
{
// Parses an optional material index, a shader property name and an optional component.
// "[2]._Color.g" gives material 2, name "_Color" and component 1; without the prefix the material
// is 0. On success the address carries the material index as a number and must not be
// dereferenced.
bool CalculateMaterialTarget(const char* attribute, void*& address, uint32_t& kind)
{
    uint32_t material = 0;
    const char* rest = attribute;
    if (rest[0] == '[')
    {
        // "[n]." : the digits after "[" name the material; the attribute goes on after the next ".".
        uint64_t index = 0;
        const char* p = rest + 1;
        for (; *p >= '0' && *p <= '9'; ++p)
        {
            index = index * 10 + uint64_t(*p - '0');
            // Checking after each digit keeps the 64-bit value far from overflow, however many
            // digits follow.
            if (index > 0x7FFFFFFFu)
                return false;  // an index that does not fit names no material
        }
        const char* dot = std::strchr(p, '.');
        if (dot == nullptr)
            return false;
        material = uint32_t(index);
        rest = dot + 1;
    }
    const char* dot = std::strchr(rest, '.');
    const QorvaStr name(rest, dot ? size_t(dot - rest) : std::strlen(rest));
    if (!IsShaderPropertyNameTableStarted())
        return false;
    const int nameIndex = GetFastPropertyNameIndex(name.c_str());
    // The index is packed into the kind together with the target type and component, so it must
    // fit in 24 bits.
    if (nameIndex < 0 || nameIndex > 0xFFFFFF)
        return false;
    address = reinterpret_cast<void*>(uintptr_t(material));
    if (dot == nullptr)
    {
        kind = PackMaterialKind(kTargetMaterialFloat, uint32_t(nameIndex), 0);
        return true;
    }
    const char* component = dot + 1;
    const size_t length = std::strlen(attribute);
    // Scale and offset share four components told apart by the last letter: 0 and 1 for scale, 2
    // and 3 for offset. A suffix that begins with "o" and ends in "x" gives 2.
    const char lastLetter = length ? attribute[length - 1] : '\0';
    switch (component[0])
    {
        // The suffix must be exactly "r" here, while the other colour letters are decided by the
        // first character alone.
        case 'r':
            if (component[1] != '\0')
                return false;
            kind = PackMaterialKind(kTargetMaterialColorComponent, uint32_t(nameIndex), 0);
            return true;
        case 'x': kind = PackMaterialKind(kTargetMaterialColorComponent, uint32_t(nameIndex), 0); return true;
        case 'g':
        case 'y': kind = PackMaterialKind(kTargetMaterialColorComponent, uint32_t(nameIndex), 1); return true;
        case 'b':
        case 'z': kind = PackMaterialKind(kTargetMaterialColorComponent, uint32_t(nameIndex), 2); return true;
        case 'a':
        case 'w': kind = PackMaterialKind(kTargetMaterialColorComponent, uint32_t(nameIndex), 3); return true;
        case 's':
            kind = PackMaterialKind(kTargetMaterialScaleOffsetComponent, uint32_t(nameIndex), lastLetter == 'x' ? 0 : 1);
            return true;
        case 'o':
            kind = PackMaterialKind(kTargetMaterialScaleOffsetComponent, uint32_t(nameIndex), lastLetter == 'x' ? 2 : 3);
            return true;
        default: return false;
    }
}

// Returns a cached tree, or the caller's scratch tree after filling it, so the scratch must
// outlive the result. Scripts share one class id but differ in their fields, which is why their
// trees are not cached under it.
TypeTree* LegacyTreeOf(int classID, Object& object, TypeTree& scratch)
{
    if (classID == kClassIDMonoBehaviour || gLegacyTrees == nullptr)
    {
        GenerateTypeTree(object, scratch, 0);
        return &scratch;
    }
    LegacyTreeMap::iterator found = gLegacyTrees->find(classID);
    if (found != gLegacyTrees->end())
        return found->second;
    TypeTree* tree = QORVA_NEW(TypeTree, kMemAnimation)(kMemAnimation);
    GenerateTypeTree(object, *tree, 0);
    (*gLegacyTrees)[classID] = tree;
    return tree;
}
}  // namespace

// Finds the address and kind of an attribute given as text. Transform attributes, materials and
// the active flag have kinds of their own; anything else is looked up as a field path in the type
// tree. The address stays null for kinds that are written through the object.
bool CalculateLegacyTarget(int classID, Object& object, const char* attribute, void*& address, uint32_t& kind)
{
    address = nullptr;
    kind = kUnbound;
    if (classID == kClassIDTransform)
    {
        const TransformAttribute code = MatchTransformAttribute(attribute);
        // An attribute that is not one of the known transform ones goes on to the type tree lookup
        // below.
        if (code != kTransformNoAttribute)
        {
            kind = code;
            return true;
        }
    }
    else if (classID == kClassIDMaterial)
        return CalculateMaterialTarget(attribute, address, kind);
    else if (classID == kClassIDGameObject && std::strcmp(attribute, "m_IsActive") == 0)
    {
        kind = kTargetGameObjectActive;
        return true;
    }
    TypeTree scratch(kMemTempAlloc);
    TypeTree* tree = LegacyTreeOf(classID, object, scratch);
    const TypeTreeIterator field = tree->Root().FindChildByPath(attribute);
    if (field.IsNull() || field.ByteOffset() == -1)
        return false;
    const char* type = field.Type();
    uint32_t found = kUnbound;
    if (std::strcmp(type, "float") == 0)
        found = kTargetFloat;
    else if (std::strcmp(type, "bool") == 0 || (std::strcmp(type, "UInt8") == 0 && (field.GetNode()->m_MetaFlag & kMetaTreatAsBool) != 0))
        found = kTargetBool;
    else if (std::strcmp(type, "PPtr<Material>") == 0)
        found = kTargetMaterialReference;
    else if (std::strcmp(type, "PPtr<Sprite>") == 0)
        found = kTargetObjectReference;
    if (found == kUnbound)
        return false;
    const uint32_t offset = uint32_t(field.ByteOffset());
    uint8_t* base = reinterpret_cast<uint8_t*>(&object);
    // The field lives in the managed instance, so the base moves there; a script without an
    // instance cannot be bound.
    if ((offset & kScriptOffsetBit) != 0)
    {
        MonoObject* instance = object.IsDerivedFrom(kClassIDMonoBehaviour) ? static_cast<MonoBehaviour&>(object).GetInstance() : nullptr;
        if (instance == nullptr)
            return false;
        base = reinterpret_cast<uint8_t*>(instance);
    }
    address = base + (offset & ~kScriptOffsetBit);
    kind = found;
    return true;
}

// Game objects, transforms and materials resolve by attribute text; a material curve binds to the
// renderer that holds the material. Other classes, scripts included, take the generic path through
// hashes and tables. On failure the target is left in its default, unbound state.
bool BindLegacyCurve(const char* path, int classID, int scriptInstanceID, const char* attribute, Transform& root,
                     LegacyCurveTarget& out)
{
    out = LegacyCurveTarget();
    Transform* transform = path[0] == '\0' ? &root : root.FindByPath(path);
    if (transform == nullptr)
        return false;
    Object* object = nullptr;
    if (classID == kClassIDGameObject)
        object = transform->GetGameObjectPtr();
    else if (classID == kClassIDTransform)
        object = transform;
    else if (classID == kClassIDMaterial)
        object = transform->GetGameObjectPtr() ? transform->GetGameObjectPtr()->QueryComponentImplementation(kClassIDRenderer) : nullptr;
    else
    {
        GenericBinding binding;
        CreateGenericBinding(path, classID, scriptInstanceID, attribute, false, binding);
        CurveTarget target;
        // Both tests are needed: an animator binding can report a float while its target stays
        // unbound.
        if (ResolveFloatBinding(binding, *transform, target) == kBindNothing || target.kind == kUnbound)
            return false;
        // Assigns only the CurveTarget part, so the instance id has to be set separately.
        static_cast<CurveTarget&>(out) = target;
        out.targetInstanceID = target.targetObject ? target.targetObject->GetInstanceID() : 0;
        return true;
    }
    if (object == nullptr)
        return false;
    void* address = nullptr;
    uint32_t kind = kUnbound;
    if (!CalculateLegacyTarget(classID, *object, attribute, address, kind))
        return false;
    out.address = address;
    out.kind = kind;
    out.targetObject = object;
    out.targetInstanceID = object->GetInstanceID();
    return true;
}

// Returns false only when a material write finds no renderer, material or known kind. For other
// targets it returns true, whether or not the value changed.
bool SetLegacyFloatValue(const LegacyCurveTarget& target, float value)
{
    const uint32_t kind = MaterialKindOf(target.kind);
    // Only a target with a material kind and no handler goes on. Handler targets are sent to
    // SetFloatValue first, so their kinds are never unpacked as material ones.
    if (target.kind < kTargetMaterialFloat || target.handler != nullptr || kind < kTargetMaterialFloat)
    {
        SetFloatValue(target, value);
        return true;
    }
    Renderer* renderer = static_cast<Renderer*>(target.targetObject);
    const uintptr_t index = reinterpret_cast<uintptr_t>(target.address);
    // The index was taken from the attribute text without looking at the renderer, so it is
    // checked against the present material count on each write.
    if (renderer == nullptr || index >= uintptr_t(renderer->GetMaterialCount()))
        return false;
    Material* shared = renderer->GetMaterial(int(index));
    if (shared == nullptr)
        return false;
    // The value is written to the material returned here, which is put back into the slot only if
    // it differs from the one already there.
    Material& material = Material::GetInstantiatedMaterial(shared, *renderer, false);
    if (&material != shared)
        renderer->SetMaterial(&material, int(index));
    Tinctor::FastPropertyName name;
    name.index = int(MaterialNameIndexOf(target.kind));
    switch (kind)
    {
        case kTargetMaterialFloat: material.SetFloat(name, value); return true;
        case kTargetMaterialScaleOffsetComponent:
            material.SetTextureScaleAndOffsetIndexed(name, int(MaterialComponentOf(target.kind)), value);
            return true;
        case kTargetMaterialColorComponent: material.SetColorIndexed(name, int(MaterialComponentOf(target.kind)), value); return true;
        default: return false;
    }
}

// Only values written straight into memory need this call; the other kinds are set through calls
// on the object, material or handler.
void NotifyLegacyTarget(const LegacyCurveTarget& target)
{
    if (target.kind == kTargetFloat || target.kind == kTargetBool)
        NotifyTargetChanged(target.targetObject);
}
