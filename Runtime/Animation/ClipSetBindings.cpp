/*
 * Merges the bindings of several clips into one set of slots and builds the tables that lead from
 * a slot to a clip's curve. In CreateClipSetBindings a hash table joins equal bindings, a sort
 * puts animated transforms before constant ones, slots are dealt out in that order, and each
 * participating clip then gets its index arrays. The other Create functions prepare arguments for
 * it, and the controller one also fills layer masks. Curve offsets are summed from value sizes
 * during each walk, so a clip's bindings must be visited in their own order.
 */
#include "Animation/ClipSetBindings.h"

#include "Animation/AnimationClip.h"
#include "Animation/Evaluation/ConstantNameTable.h"
#include "Animation/TransformBinding.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
const uint16_t kTransformClassID = 4;
const uint16_t kAnimatorClassID = 95;
const uint8_t kBuiltinAnimatorCurve = 8;

// The numeric order matters: SortsBefore puts the higher value first, so animated entries precede
// constant ones. An entry leaves kUnseen as soon as it has been inserted, and nothing turns
// kAnimated back into kConstant.
enum Constancy
{
    kUnseen = 0,
    kConstant = 2,
    kAnimated = 3
};

// One distinct binding of the set. The merge step fills constancy and the constant values, slot
// assignment fills setKind and setIndex, and the per-clip step reads them back through
// MergeTable::Find. An index of -1 means the binding has no slot. The four floats are enough for a
// rotation, the widest value.
struct MergeEntry
{
    GenericBinding binding;
    int32_t setKind = kValueNone;
    int32_t setIndex = -1;
    int32_t constancy = kUnseen;
    float constant[4] = {0, 0, 0, 0};
};

// Euler and quaternion rotations count as one attribute here, so hashing, comparing and sorting
// all treat them alike.
inline uint32_t KeyAttribute(uint32_t attribute) { return attribute == kTransformEuler ? uint32_t(kTransformRotation) : attribute; }
inline bool IsRotationAttribute(uint32_t attribute) { return attribute == kTransformRotation || attribute == kTransformEuler; }

bool SameMergeKey(const GenericBinding& a, const GenericBinding& b)
{
    if (a.path != b.path || a.script.GetInstanceID() != b.script.GetInstanceID() || a.classID != b.classID ||
        a.isPPtrCurve != b.isPPtrCurve || KeyAttribute(a.attribute) != KeyAttribute(b.attribute))
        return false;
    // A rotation and an Euler binding of any order on one path share their slot.
    if (IsRotationAttribute(a.attribute) && IsRotationAttribute(b.attribute))
        return true;
    // Reached by the remaining attributes, for which a different custom type means a different
    // binding and so a separate slot.
    return a.customType == b.customType;
}

// Uses only fields on which equal keys agree. The custom type is left out because two Euler
// bindings of different order are equal to SameMergeKey yet differ in it; hashing it would send
// them to different slots and split the entry.
inline uint32_t MergeHash(const GenericBinding& b) { return (KeyAttribute(b.attribute) * 65537u) ^ b.path; }

// Open addressing with triangular probing over a power-of-two table of entry indices.
class MergeTable
{
public:
    // The argument is an upper bound on the number of distinct bindings. Capacity ends above twice
    // that bound, so an empty slot always remains to stop a probe: 20 bindings need at least 41
    // slots and get 64, while 0 bindings get 16.
    explicit MergeTable(size_t expected) : m_Slots(kMemTempAlloc), m_Entries(kMemTempAlloc)
    {
        size_t capacity = 16;
        while (capacity < expected * 2 + 1)
            capacity *= 2;
        m_Slots.resize_initialized(capacity, -1);
        // Room for every possible entry up front, so inserting does not move entries and
        // references handed out by FindOrInsert stay valid.
        m_Entries.reserve(expected);
    }
    MergeEntry& FindOrInsert(const GenericBinding& binding)
    {
        const size_t mask = m_Slots.size() - 1;
        // The mask replaces a modulo and works only because the capacity is a power of two.
        size_t slot = MergeHash(binding) & mask;
        for (size_t step = 1;; ++step)
        {
            const int32_t index = m_Slots[slot];
            if (index < 0)
            {
                // The size before the append is the index the new entry is about to get, so this
                // line has to come first.
                m_Slots[slot] = int32_t(m_Entries.size());
                MergeEntry& entry = m_Entries.emplace_back();
                entry.binding = binding;
                return entry;
            }
            if (SameMergeKey(m_Entries[index].binding, binding))
                return m_Entries[index];
            // Steps grow by one, giving distances 1, 3, 6, 10 from the first slot. Over a
            // power-of-two table this sequence reaches every slot, so the loop ends at a match or
            // an empty slot.
            slot = (slot + step) & mask;
        }
    }
    // Only for bindings that went through FindOrInsert before: the loop has no test for an empty
    // slot. The probe sequence must stay identical to the one used for inserting.
    const MergeEntry& Find(const GenericBinding& binding) const
    {
        const size_t mask = m_Slots.size() - 1;
        size_t slot = MergeHash(binding) & mask;
        for (size_t step = 1;; ++step)
        {
            const int32_t index = m_Slots[slot];
            if (SameMergeKey(m_Entries[index].binding, binding))
                return m_Entries[index];
            slot = (slot + step) & mask;
        }
    }
    dynamic_array<MergeEntry>& Entries() { return m_Entries; }

private:
    dynamic_array<int32_t> m_Slots;
    dynamic_array<MergeEntry> m_Entries;
};

// Transform attribute order: 1, then 2 and 4 together, then 3 (and any other code after).
inline uint32_t TransformSortAttribute(uint32_t attribute) { return KeyAttribute(attribute); }

// Puts animated entries before constant ones, and within each group transforms before other
// classes. Since only transform bindings can be constant, the full order is animated transforms,
// everything else, constant transforms. The rest of the comparison makes slot numbers depend on
// the bindings' own fields rather than on the order of the clips.
bool SortsBefore(const MergeEntry* ea, const MergeEntry* eb)
{
    if (ea->constancy != eb->constancy)
        return ea->constancy > eb->constancy;
    const GenericBinding& a = ea->binding;
    const GenericBinding& b = eb->binding;
    const bool ta = a.classID == kTransformClassID;
    const bool tb = b.classID == kTransformClassID;
    if (ta != tb)
        return ta;
    if (ta)
    {
        // All positions come first, then all rotations, then scales, each run ordered by path, so
        // the slots of one kind follow path order within the animated and the constant group.
        const uint32_t aa = TransformSortAttribute(a.attribute), ab = TransformSortAttribute(b.attribute);
        if (aa != ab)
            return aa < ab;
        return a.path < b.path;
    }
    if (a.classID != b.classID)
        return a.classID < b.classID;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return a.attribute < b.attribute;
}

// These curves get no slot in the set, but their value still counts towards the offsets of the
// curves behind them.
inline bool IsAnimatorEvaluatedCurve(const GenericBinding& b) { return b.classID == kAnimatorClassID && b.customType == kBuiltinAnimatorCurve; }

// The binding list of a clip that takes part, or null; a clip whose curve offsets do not fit the
// 16-bit index arrays is refused with an error.
const dynamic_array<GenericBinding>* ParticipatingBindings(AnimationClip* clip)
{
    if (clip == nullptr || clip->GetMuscleClip() == nullptr || clip->GetMuscleClip()->m_Clip.IsNull())
        return nullptr;
    const dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
    // Sums in 64 bits so that a very long list cannot wrap around and slip under the limit.
    uint64_t offset = 0, lastOffset = 0;
    for (const GenericBinding& b : bindings)
    {
        lastOffset = offset;
        offset += GenericBindingValueSize(b);
    }
    // Offsets never decrease, so testing the last binding's start covers all of them. Its end may
    // lie beyond the limit, because index arrays store starts only: a rotation starting at 32766
    // is accepted.
    if (lastOffset > kMaxClipSetCurveOffset)
    {
        ErrorStringObject(Format("Animation clip '%s' has curves at offset %llu, beyond the %u an animation set can index; it is left out",
                                 clip->GetName(), (unsigned long long)lastOffset, kMaxClipSetCurveOffset),
                          clip);
        return nullptr;
    }
    return &bindings;
}

// Takes the next free slot of the binding's kind; counters holds position, rotation and scale in
// that order. Quaternion and Euler rotations draw from the same counter. An unknown attribute gets
// no slot, though the caller still lists the binding.
void AssignTypeOfTransform(MergeEntry& entry, uint32_t* counters)
{
    switch (entry.binding.attribute)
    {
        case kTransformPosition: entry.setKind = kValuePosition; entry.setIndex = int32_t(counters[0]++); break;
        case kTransformRotation:
        case kTransformEuler: entry.setKind = kValueRotation; entry.setIndex = int32_t(counters[1]++); break;
        case kTransformScale: entry.setKind = kValueScale; entry.setIndex = int32_t(counters[2]++); break;
        default: entry.setKind = kValueNone; entry.setIndex = -1; break;
    }
}
}  // namespace

// Every walk over a clip's bindings adds up these sizes to find where a curve starts, so a wrong
// width would shift all bindings after it.
uint32_t GenericBindingValueSize(const GenericBinding& binding)
{
    if (binding.classID == kTransformClassID)
        return uint32_t(TransformAttributeFloatCount(int(binding.attribute)));
    return 1;
}

// Null clips are allowed and keep their entry, so set indices match the caller's array. parameters
// may be null too, which leaves out the parameter mapping. The caller owns the result and releases
// it with DestroyClipSetBindings; null comes back when the value layout cannot be created.
ClipSetBindings* CreateClipSetBindings(AnimationClip* const* clips, uint32_t clipCount, uint32_t layerCount,
                                       const ValueArrayConstant* parameters)
{
    const uint32_t parameterCount = parameters ? parameters->m_ValueArray.size() : 0;
    AnimationSet* set = CreateAnimationSet(clipCount, layerCount, parameterCount);
    set->objectReferenceMappingStride = 4;

    // 1. Clip entries, the root-motion flag and the bindings that take part.
    dynamic_array<const dynamic_array<GenericBinding>*> clipBindings(clipCount, nullptr, kMemTempAlloc);
    size_t total = 0;
    for (uint32_t k = 0; k < clipCount; ++k)
    {
        AnimationClip* clip = clips[k];
        set->clips[k].clip = clip;
        const ClipMuscleConstant* muscle = clip ? clip->GetMuscleClip() : nullptr;
        // One clip with any of its first seven index entries in use switches root motion on for
        // the whole set. This happens before the participation test, so a clip that is then left
        // out counts as well.
        if (muscle != nullptr)
            for (int i = 0; i < 7; ++i)
                if (muscle->m_IndexArray[i] != -1)
                    set->rootMotion = true;
        // A null here marks a clip that takes no part, and the later steps skip it on that mark.
        clipBindings[k] = ParticipatingBindings(clip);
        if (clipBindings[k] != nullptr)
        {
            const AnimationClipBindingConstant& constant = clip->GetBindingConstant();
            // Points at the clip's own table, so the clip has to outlive the set and must not
            // rebuild its bindings meanwhile.
            set->clips[k].objectReferenceMapping = constant.pptrCurveMapping.data();
            set->clips[k].objectReferenceMappingCount = uint32_t(constant.pptrCurveMapping.size());
            total += clipBindings[k]->size();
        }
    }

    // 2. Merge, with the constancy of transform bindings across clips.
    MergeTable table(total);
    for (uint32_t k = 0; k < clipCount; ++k)
    {
        if (clipBindings[k] == nullptr)
            continue;
        const Clip& clip = *clips[k]->GetMuscleClip()->m_Clip;
        // Curves from this index on come from the constant store. With 10 streamed and 30 dense
        // curves it is 40, so a position at offset 42 reads constants 2, 3 and 4.
        const uint32_t constantStart = clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount;
        const BlobArray<float>& constants = clip.m_ConstantClip.data;
        uint32_t offset = 0;
        for (const GenericBinding& binding : *clipBindings[k])
        {
            const uint32_t n = GenericBindingValueSize(binding);
            MergeEntry& entry = table.FindOrInsert(binding);
            // Only a transform whose whole value lies in the constant store can qualify. The
            // offset test comes first so that the subtraction cannot wrap, and the sum is taken in
            // 64 bits for the same reason.
            const bool inConstantPart = binding.classID == kTransformClassID && offset >= constantStart &&
                                        uint64_t(offset - constantStart) + n <= constants.size();
            if (!inConstantPart)
                entry.constancy = kAnimated;
            else if (entry.constancy == kUnseen)
            {
                entry.constancy = kConstant;
                // The first clip with this binding supplies the reference value. Later ones are
                // compared with it bit by bit, so 0.0 and -0.0 count as different and make the
                // entry animated.
                std::memcpy(entry.constant, constants.data() + (offset - constantStart), n * sizeof(float));
            }
            else if (entry.constancy == kConstant &&
                     std::memcmp(entry.constant, constants.data() + (offset - constantStart), n * sizeof(float)) != 0)
                entry.constancy = kAnimated;
            offset += n;
        }
    }

    // 3. Sort.
    dynamic_array<MergeEntry>& entries = table.Entries();
    // Sorting pointers leaves the entries where they are. The table finds them by index, so moving
    // the entries themselves would break the lookups in step 6.
    dynamic_array<MergeEntry*> sorted(kMemTempAlloc);
    sorted.reserve(entries.size());
    for (MergeEntry& e : entries)
        sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), SortsBefore);

    // 4. Slots, one counter per kind; 5. the lists.
    ClipSetBindings* result = QORVA_NEW(ClipSetBindings, kMemAnimation)();
    result->animationSet = set;
    uint32_t transformCounters[3] = {0, 0, 0};
    uint32_t objectReferenceCount = 0, floatCount = 0;
    for (MergeEntry* e : sorted)
    {
        const GenericBinding& b = e->binding;
        if (b.classID == kTransformClassID)
        {
            AssignTypeOfTransform(*e, transformCounters);
            result->transformBindings.push_back(ClipSetTransformBinding{b.path, b.attribute});
            // Animated transforms come first in the sorted order, so the last assignment leaves
            // exactly their number: with 5 animated and 2 constant ones it stays 5.
            if (e->constancy == kAnimated)
                result->animatedTransformCount = int32_t(result->transformBindings.size());
            else
                for (uint32_t i = 0; i < GenericBindingValueSize(b); ++i)
                    result->constantValues.push_back(e->constant[i]);
        }
        else if (b.isPPtrCurve)
        {
            e->setKind = kValueInt;
            e->setIndex = int32_t(objectReferenceCount++);
            result->objectReferenceBindings.push_back(b);
        }
        else if (IsAnimatorEvaluatedCurve(b))
        {
            e->setKind = kValueNone;
            e->setIndex = -1;
        }
        else
        {
            e->setKind = kValueFloat;
            // The index equals the position in floatBindings because both grow together. Steps 7
            // and 8 use that position as the slot number.
            e->setIndex = int32_t(floatCount++);
            result->floatBindings.push_back(b);
        }
    }
    set->positionCount = transformCounters[0];
    set->rotationCount = transformCounters[1];
    set->scaleCount = transformCounters[2];
    set->floatCount = floatCount;
    set->objectReferenceCount = objectReferenceCount;

    // 6. Per clip index arrays and curve counts.
    for (uint32_t k = 0; k < clipCount; ++k)
    {
        if (clipBindings[k] == nullptr)
            continue;
        AnimationSetClip& entry = set->clips[k];
        entry.hasIndexArrays = true;
        // The arrays are as long as the set's slot lists, not the clip's, so one slot number works
        // for every participating clip. -1 says that this clip has no curve for the slot.
        entry.positions.resize_initialized(set->positionCount, -1);
        entry.rotations.resize_initialized(set->rotationCount, -1);
        entry.eulerRotations.resize_initialized(set->rotationCount, -1);
        // 0 is also a real order value, so this array cannot show that a curve is missing;
        // eulerRotations has to be checked for that.
        entry.eulerRotationOrders.resize_initialized(set->rotationCount, 0);
        entry.scales.resize_initialized(set->scaleCount, -1);
        entry.floats.resize_initialized(floatCount, -1);
        entry.objectReferences.resize_initialized(objectReferenceCount, -1);
        uint32_t offset = 0, lastAnimated = 0;
        for (const GenericBinding& binding : *clipBindings[k])
        {
            const MergeEntry& e = table.Find(binding);
            // Fits in 16 bits because ParticipatingBindings refused larger offsets. A list of
            // position, rotation and float yields offsets 0, 3 and 7.
            const int16_t p = int16_t(offset);
            switch (e.setKind)
            {
                case kValueFloat: entry.floats[e.setIndex] = p; break;
                case kValueInt: entry.objectReferences[e.setIndex] = p; break;
                case kValuePosition: entry.positions[e.setIndex] = p; break;
                case kValueRotation:
                    // Tests the clip's own binding rather than the merged entry, since one slot
                    // may be fed by a quaternion in one clip and by Euler angles in another.
                    if (binding.attribute == kTransformRotation)
                        entry.rotations[e.setIndex] = p;
                    else
                    {
                        entry.eulerRotations[e.setIndex] = p;
                        entry.eulerRotationOrders[e.setIndex] = int16_t(int(binding.customType) - 10);
                    }
                    break;
                case kValueScale: entry.scales[e.setIndex] = p; break;
                default: break;
            }
            offset += GenericBindingValueSize(binding);
            // Remembers the end of the last animated binding, so constant curves behind it do not
            // add to the curve count.
            if (e.constancy == kAnimated)
                lastAnimated = offset;
        }
        uint32_t curveCount = lastAnimated;
        const ClipMuscleConstant& muscle = *clips[k]->GetMuscleClip();
        // Curves named by the index array must be covered even if they lie past the animated
        // bindings. If those end at 40 and an entry holds 52, the count rises to 53; entries of -1
        // are passed over.
        for (int i = 0; i < ClipMuscleConstant::kIndexArraySize; ++i)
            if (muscle.m_IndexArray[i] >= 0 && uint32_t(muscle.m_IndexArray[i]) + 1 > curveCount)
                curveCount = uint32_t(muscle.m_IndexArray[i]) + 1;
        entry.curveCount = curveCount;
    }

    // 7. Animator float curves named like a controller parameter drive its slot.
    if (parameters != nullptr)
        for (uint32_t k = 0; k < result->floatBindings.size(); ++k)
        {
            const GenericBinding& b = result->floatBindings[k];
            if (b.classID != kAnimatorClassID)
                continue;
            const int parameter = FindValueIndexByID(parameters, b.attribute);
            // Maps the parameter's position to the float slot. If several bindings carry the same
            // ID, the last one in slot order wins.
            if (parameter >= 0)
                set->parameterMap[parameter] = int32_t(k);
        }

    // 8. The value layout: floats, object references, transforms.
    const uint32_t valueCount = uint32_t(result->floatBindings.size() + result->objectReferenceBindings.size() +
                                         result->transformBindings.size());
    set->valueLayout = CreateValueArrayConstant(kValueNone, valueCount, GetAnimationRuntimeAllocator());
    if (set->valueLayout == nullptr)
    {
        // Frees the set along with the lists, so nothing built so far is left behind.
        DestroyClipSetBindings(result);
        return nullptr;
    }
    BlobArray<ValueConstant>& values = set->valueLayout->m_ValueArray;
    uint32_t v = 0;
    for (uint32_t i = 0; i < result->floatBindings.size(); ++i, ++v)
    {
        // Floats and object references are identified by attribute, transforms further down by
        // path. m_Index restarts for each kind: with 2 floats and 1 object reference, the
        // reference is value 2 of the layout but has index 0.
        values[v].m_ID = result->floatBindings[i].attribute;
        values[v].m_Type = kValueFloat;
        values[v].m_Index = i;
    }
    for (uint32_t i = 0; i < result->objectReferenceBindings.size(); ++i, ++v)
    {
        values[v].m_ID = result->objectReferenceBindings[i].attribute;
        values[v].m_Type = kValueInt;
        values[v].m_Index = i;
    }
    // Counts the slots a second time. The numbers agree with those from AssignTypeOfTransform
    // because transformBindings was filled in the same order and the cases match; a change to one
    // switch must be made in the other.
    uint32_t kindCounters[3] = {0, 0, 0};
    for (const ClipSetTransformBinding& t : result->transformBindings)
    {
        values[v].m_ID = t.path;
        switch (t.attribute)
        {
            case kTransformPosition: values[v].m_Type = kValuePosition; values[v].m_Index = kindCounters[0]++; break;
            case kTransformRotation:
            case kTransformEuler: values[v].m_Type = kValueRotation; values[v].m_Index = kindCounters[1]++; break;
            case kTransformScale: values[v].m_Type = kValueScale; values[v].m_Index = kindCounters[2]++; break;
            default: values[v].m_Type = kValueNone; values[v].m_Index = 0xFFFFFFFFu; break;
        }
        ++v;
    }
    const int gravity = FindValueIndex(set->valueLayout, GetConstantNameID(kConstantNameGravityWeight));
    // The search returns a position in the whole layout, while the set needs the index within the
    // value's kind, hence the second lookup.
    set->gravityWeightIndex = gravity < 0 ? -1 : int32_t(values[gravity].m_Index);
    return result;
}

// Builds the bindings with the controller's values as parameters, then works out for each layer
// which slots it may affect. The masks are made from the finished value layout, so they have to
// come after CreateClipSetBindings.
ClipSetBindings* CreateClipSetBindingsForController(const ControllerConstant& controller, AnimationClip* const* clips,
                                                    uint32_t clipCount)
{
    const uint32_t layerCount = controller.m_LayerArray.size();
    ClipSetBindings* bindings = CreateClipSetBindings(clips, clipCount, layerCount, controller.m_Values.Get());
    if (bindings == nullptr)
        return nullptr;
    AnimationSet& set = *bindings->animationSet;
    const ValueArrayConstant& layout = *set.valueLayout;
    for (uint32_t i = 0; i < layerCount; ++i)
    {
        ValueArrayMask* mask = CreateValueArrayMask(layout, GetAnimationRuntimeAllocator());
        set.layerMasks[i] = mask;
        // The layer keeps a null mask and the remaining layers are still processed.
        if (mask == nullptr)
            continue;
        const BlobArray<SkeletonMaskElement>* elements = LayerSkeletonMaskElements(controller.m_LayerArray[i].Get());
        const uint32_t elementCount = elements != nullptr ? elements->size() : 0;
        for (const ValueConstant& value : layout.m_ValueArray)
        {
            bool included = true;
            // A layer without mask elements includes everything, and floats are included whatever
            // the mask says.
            if (elementCount != 0 && value.m_Type != kValueFloat)
            {
                included = false;
                for (uint32_t e = 0; e < elementCount && !included; ++e)
                    if ((*elements)[e].m_Weight > 0.0f && ((*elements)[e].m_PathHash == value.m_ID || value.m_ID == 0))
                        included = true;
            }
            BlobArray<bool>* flags = nullptr;
            switch (value.m_Type)
            {
                case kValueFloat: flags = &mask->m_FloatValues; break;
                case kValueInt: flags = &mask->m_IntValues; break;
                case kValuePosition: flags = &mask->m_PositionValues; break;
                case kValueRotation: flags = &mask->m_QuaternionValues; break;
                case kValueScale: flags = &mask->m_ScaleValues; break;
                default: break;
            }
            // The bound check keeps an index without a slot, such as 0xFFFFFFFF, from writing
            // outside the array.
            if (flags != nullptr && value.m_Index < flags->size())
                (*flags)[value.m_Index] = included;
        }
    }
    return bindings;
}

ClipSetBindings* CreateClipSetBindingsFromReferences(const PPtr<AnimationClip>* clips, uint32_t clipCount,
                                                     const ControllerConstant& controller)
{
    // Temporary storage is enough, as the set copies the single clip pointers and not the array.
    dynamic_array<AnimationClip*> resolved(clipCount, nullptr, kMemTempAlloc);
    for (uint32_t i = 0; i < clipCount; ++i)
        resolved[i] = clips[i].Dereference();
    return CreateClipSetBindingsForController(controller, resolved.data(), clipCount);
}

ClipSetBindings* CreateClipSetBindingsForClips(AnimationClip* const* clips, uint32_t clipCount)
{
    // Without a controller there is one layer, no parameter is mapped, and no layer mask is
    // created here.
    return CreateClipSetBindings(clips, clipCount, 1, nullptr);
}

// Accepts null. The set goes first because the pointer to it is stored in the bindings object.
void DestroyClipSetBindings(ClipSetBindings* bindings)
{
    if (bindings == nullptr)
        return;
    DestroyAnimationSet(bindings->animationSet);
    QORVA_DELETE(bindings, kMemAnimation);
}
