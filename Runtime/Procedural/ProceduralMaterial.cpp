/*
 * Links a material to its substance package, edits its graph inputs and asks the processing system
 * for new textures. Setters check that inputs may be set, find the input and pass the value to the
 * system, or straight to SetInputValue when there is none; either way a rebuild is a separate
 * call. Rebuilds go through RequestRebuild, which counts the generation and queues it, and
 * AcceptGenerationResult later brings the finished request back. The flags in m_GenerationData
 * steer nearly every step: broken, frozen, or a clone still sharing its source's textures.
 */
#include "Procedural/ProceduralMaterial.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingExceptions.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Procedural/ProceduralTexture.h"
#include "Procedural/SubstanceArchive.h"
#include "Procedural/SubstancePacking.h"
#include "Procedural/SubstanceSystem.h"
#include "Textures/Texture2D.h"

#include <cmath>
#include <limits>

IMPLEMENT_OBJECT_CLASS(ProceduralMaterial, "ProceduralMaterial", false, false)

namespace
{
// Shared by all materials; while it is null, CheckNotFrozen falls back to the managed exception or
// the log.
ProceduralMaterial::InvalidOperationHandler gInvalidOperationHandler = nullptr;

// A float as int32 by truncation; outside the int32 range the lowest int32.
int32_t ToInt32(float value)
{
    // The test is negated so that NaN, which fails both comparisons, also takes this branch. The
    // upper bound is exclusive because 2147483648 is one past the largest int32, and converting an
    // out-of-range float is undefined in C++.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Decides which inputs ClampInputValue rounds to whole numbers: internal types 4, 8, 9 and 10.
bool IsIntegerType(int internalType) { return internalType == 4 || (internalType >= 8 && internalType <= 10); }
}  // namespace

void ProceduralMaterial::SetInvalidOperationHandler(InvalidOperationHandler handler) { gInvalidOperationHandler = handler; }

ProceduralMaterial::ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Material(label, mode) {}

ProceduralMaterial::~ProceduralMaterial() = default;

void ProceduralMaterial::SetSubstancePackage(SubstanceArchive* archive) { m_SubstancePackage = PPtr<SubstanceArchive>(archive); }

// Marks every input as still to be applied and all outputs as dirty, so the next generation starts
// from the full input set rather than from the latest edits alone.
void ProceduralMaterial::MarkAllPending()
{
    for (SubstanceInput& input : m_GenerationData.m_Inputs)
        input.flags |= kInputPending;
    m_GenerationData.m_Flags |= kProceduralAllOutputsDirty;
}

// ---- lifecycle ----

void ProceduralMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_GenerationData.ownerInstanceID = GetInstanceID();
    LinkToPackage();
    FillAlphaSourceIdentifiers(m_GenerationData);
    const int behavior = m_GenerationData.m_LoadingBehavior;
    // These four behaviours do not generate on waking; their textures wait for an explicit rebuild
    // or come from baked data.
    const bool atLoad = behavior != kProceduralLoadNothing && behavior != kProceduralLoadBaked &&
                        behavior != kProceduralBakeAndDiscard && behavior != kProceduralLoadNothingCached;
    SubstanceSystem* system = GetSubstanceSystem();
    // LinkToPackage has just run and may have set the broken flag, so this test must come after
    // it.
    if (atLoad && (m_GenerationData.m_Flags & kProceduralBroken) == 0 && system != nullptr)
    {
        m_PendingGenerationCount = 1;
        system->QueueSubstance(*this, false);
    }
    if (system != nullptr)
        system->AddAnimatedMaterial(*this);
}

void ProceduralMaterial::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    DropLinkedData();
    if (SubstanceSystem* system = GetSubstanceSystem())
        if ((m_GenerationData.m_Flags & kProceduralAnimated) != 0)
            system->RemoveAnimatedMaterial(GetInstanceID());
}

// Cuts the material off from its linked handle and package content. All inputs and outputs are
// marked pending because a handle linked later has received none of the current values.
void ProceduralMaterial::DropLinkedData()
{
    // The handle is read through the holder, so this user must be removed before ReleaseLinkedData
    // lets the holder go.
    if (m_GenerationData.handleHolder != nullptr)
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->RemoveHandleUser(m_GenerationData.handleHolder->handle, GetInstanceID());
    m_GenerationData.ReleaseLinkedData();
    MarkAllPending();
}

// Rebuilds the derived state from the serialized references: package content, image slots and one
// output record per texture. It sets the broken flag and returns early when there are no textures,
// when a texture is missing, or when the archive is missing outside bake-and-discard mode. It does
// not clear that flag itself.
void ProceduralMaterial::LinkToPackage()
{
    ProceduralGenerationData& data = m_GenerationData;
    if (m_Textures.empty())
    {
        data.m_Flags |= kProceduralBroken;
        return;
    }
    SubstanceArchive* archive = m_SubstancePackage.Dereference();
    if (archive == nullptr)
    {
        m_SubstancePackage = PPtr<SubstanceArchive>();
        // A bake-and-discard material may live without its archive, so it carries on with null
        // package content.
        if (data.m_LoadingBehavior != kProceduralBakeAndDiscard)
        {
            data.m_Flags |= kProceduralBroken;
            return;
        }
    }
    data.SetPackageContent(archive != nullptr ? archive->GetContent() : nullptr);
    // Slots are numbered by image inputs alone. With inputs float, image A, image B, A gets slot 0
    // and B gets slot 1. SetProceduralTexture counts the same way, so the two must stay in step.
    size_t slot = 0;
    for (SubstanceInput& input : data.m_Inputs)
    {
        if (input.internalType != kSubstanceInputImage)
            continue;
        Texture2D* texture = input.value.texture.Dereference();
        if (texture == nullptr)
            input.value.texture = PPtr<Texture2D>();
        const int32_t id = texture != nullptr ? texture->GetInstanceID() : 0;
        if (slot >= data.textureInputSlots.size())
            data.textureInputSlots.emplace_back();
        data.textureInputSlots[slot].textureInstanceID = id;
        ++slot;
    }
    // Record n always describes m_Textures[n]; the sizes are matched before the loop fills them.
    data.outputRecords.resize(m_Textures.size());
    for (size_t n = 0; n < m_Textures.size(); ++n)
    {
        ProceduralTexture* texture = m_Textures[n].Dereference();
        if (texture == nullptr)
        {
            m_Textures[n] = PPtr<ProceduralTexture>();
            data.outputRecords[n] = ProceduralTextureOutputRecord();
            data.m_Flags |= kProceduralBroken;
            return;
        }
        // A texture loaded with the material may not be awake yet: its record names it, and its
        // generated format is known, before the material links.
        if (texture->GetRecord().generatedFormat == 0)
            texture->ComputeGeneratedFormat();
        // The record is a copy, so the live id, usage mode and generated state are filled in here;
        // a data width of zero means nothing has been generated yet.
        ProceduralTextureOutputRecord record = texture->GetRecord();
        record.textureInstanceID = texture->GetInstanceID();
        record.usageMode = texture->GetUsageMode();
        record.hasBeenGenerated = texture->GetDataWidth() != 0;
        data.outputRecords[n] = record;
        texture->SetOwner(this);
    }
}

// A clone that still shares its source's textures is first given its own. Otherwise one generation
// is counted and queued, except for a bake-and-discard material in play mode, which keeps its
// baked textures.
void ProceduralMaterial::RequestRebuild()
{
    if ((m_GenerationData.m_Flags & kProceduralCloneOutputsPending) != 0)
    {
        RebuildWithOwnOutputs();
        return;
    }
    if (IsWorldPlaying() && m_GenerationData.m_LoadingBehavior == kProceduralBakeAndDiscard)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // Counted before queuing, so the count already includes this request when the system
        // receives it.
        m_PendingGenerationCount += 1;
        system->QueueSubstance(*this, false);
    }
}

void ProceduralMaterial::RebuildTextures() { RequestRebuild(); }

void ProceduralMaterial::RebuildTexturesImmediately()
{
    RequestRebuild();
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(*this);
}

// Gives a clone its own output textures, then relinks and queues it. Until this runs, the clone's
// m_Textures refer to the same objects as the source's.
void ProceduralMaterial::RebuildWithOwnOutputs()
{
    // Cleared first, so that later rebuild requests take the ordinary path and do not clone the
    // textures again.
    m_GenerationData.m_Flags &= ~uint32_t(kProceduralCloneOutputsPending);
    if (IsWorldPlaying() && m_GenerationData.m_LoadingBehavior == kProceduralBakeAndDiscard)
        return;
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* source = entry.Dereference();
        if (source == nullptr)
        {
            // An entry whose texture is gone stays in the list as null; LinkToPackage below then
            // marks the material broken.
            entry = PPtr<ProceduralTexture>();
            continue;
        }
        ProceduralTexture* copy = ProceduralTexture::CloneForMaterial(*source, this);
        copy->SetName((QorvaStr(source->GetName()) + " (Clone)").c_str());
        entry = PPtr<ProceduralTexture>(copy);
    }
    MarkAllPending();
    // Must follow the cloning, because the output records take their instance ids from the
    // textures now in m_Textures.
    LinkToPackage();
    const int behavior = m_GenerationData.m_LoadingBehavior;
    // These behaviours generate nothing by themselves, so the flag records that a generation was
    // asked for.
    if (behavior == kProceduralLoadNothing || behavior == kProceduralLoadNothingCached)
        m_GenerationData.m_Flags |= kProceduralGenerationRequested;
    // A material that cannot link (broken) queues nothing, so it counts no generation either.
    if (SubstanceSystem* system = GetSubstanceSystem())
        if (!system->QueueLink(*this) && (m_GenerationData.m_Flags & kProceduralBroken) == 0)
            m_PendingGenerationCount += 1;
}

// Feeds the time to the "$time" input and requests a rebuild, at most once per update interval. A
// rate of zero or less turns animation off.
void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    // The rate is in milliseconds and the time in seconds. At rate 42 with the last update at 1.0,
    // the next one runs once time passes 1.042. A clock that has gone backwards, such as after a
    // restart, updates at once instead of waiting to catch up.
    if (!(m_LastAnimationTime > time || time > m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f))
        return;
    m_LastAnimationTime = time;
    if (CanSetInputs())
        if (SubstanceInput* input = FindInput("$time"))
        {
            InputValueArgument value;
            value.scalar[0] = time;
            if (SubstanceSystem* system = GetSubstanceSystem())
                system->ApplyInputValue(*this, *input, value);
        }
    RequestRebuild();
}

// Unloads and/or regenerates the textures of all procedural materials found. The system is drained
// before the textures are touched, and again at the end so that the queued rebuilds are done on
// return.
void ProceduralMaterial::ReloadProceduralMaterials(bool unload, bool load)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDProceduralMaterial, found, true);
    std::vector<ProceduralMaterial*> materials;
    for (Object* object : found)
        materials.push_back(static_cast<ProceduralMaterial*>(object));
    if (materials.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->WaitForAll();
    for (ProceduralMaterial* material : materials)
    {
        // Stays true only if loading was asked for and, when unloading, every texture was in an
        // unloadable state. One texture in another state keeps the whole material from being
        // reloaded here.
        bool complete = load;
        if (unload)
            for (PPtr<ProceduralTexture>& entry : material->m_Textures)
            {
                ProceduralTexture* texture = entry.Dereference();
                const int state = texture != nullptr ? texture->GetRecord().uploadState : 0;
                if (state == kProceduralUploadBaked || state == kProceduralUploadGenerated)
                {
                    texture->ResetUploadedSize();
                    texture->UnloadFromGfxDevice(false);
                }
                else
                    complete = false;
            }
        material->m_GenerationData.m_Flags |= kProceduralQualityReload;
        if (!(load && complete))
            continue;
        // Baked data only needs uploading again; no generation is queued.
        if (material->m_GenerationData.m_LoadingBehavior == kProceduralBakeAndDiscard)
        {
            for (PPtr<ProceduralTexture>& entry : material->m_Textures)
                if (ProceduralTexture* texture = entry.Dereference())
                    texture->UploadToGfxDevice();
            continue;
        }
        material->MarkAllPending();
        material->RequestRebuild();
    }
    if (system != nullptr)
        system->WaitForAll();
}

// Makes a material with the same inputs and package that shares the source's textures for now. The
// pending-clone flag makes its first rebuild go through RebuildWithOwnOutputs.
ProceduralMaterial* ProceduralMaterial::Clone()
{
    void* memory = QORVA_MALLOC_ALIGNED(kMemBaseObject, sizeof(ProceduralMaterial), 16);
    ProceduralMaterial* copy = new (memory) ProceduralMaterial(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(copy);
    copy->Reset();
    // Waking with no textures makes LinkToPackage set the broken flag, which also keeps
    // AwakeFromLoad from queuing a generation. The flags are overwritten from the source further
    // down, so that assignment must stay after this call.
    copy->AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
    copy->m_SubstancePackage = m_SubstancePackage;
    copy->m_GenerationData.m_PrototypeName = m_GenerationData.m_PrototypeName;
    copy->m_Width = m_Width;
    copy->m_Height = m_Height;
    copy->m_GenerateMipmaps = m_GenerateMipmaps;
    copy->m_Textures = m_Textures;
    copy->m_AnimationUpdateRate = m_AnimationUpdateRate;
    copy->m_GenerationData.m_Inputs = m_GenerationData.m_Inputs;
    // The fixed size and seed flag is left out, so SetInputValue will not drop the clone's link
    // when such an input is set.
    copy->m_GenerationData.m_Flags =
        (m_GenerationData.m_Flags & ~uint32_t(kProceduralFixedSizeAndSeed)) | kProceduralCloneOutputsPending | kProceduralKeepLinkedBinary;
    copy->m_GenerationData.SetPackageContent(m_GenerationData.packageContent);
    copy->m_GenerationData.m_LoadingBehavior = m_GenerationData.m_LoadingBehavior;
    copy->m_GenerationData.m_Hash = m_GenerationData.m_Hash;
    // A frozen source has given up its package reference, so linking the copy could mark it
    // broken.
    if ((m_GenerationData.m_Flags & kProceduralFrozen) == 0)
        copy->LinkToPackage();
    return copy;
}

// Returns the first texture whose name matches exactly, or null.
ProceduralTexture* ProceduralMaterial::GetGeneratedTexture(const QorvaStr& name) const
{
    for (const PPtr<ProceduralTexture>& entry : m_Textures)
        if (ProceduralTexture* texture = entry.Dereference())
            if (name == texture->GetName())
                return texture;
    return nullptr;
}

// Takes over the state of a finished request but keeps the material's own input values, which may
// have been set while the request was being worked on. If a request started with 0.2 and the input
// was then set to 0.7, the material still reads 0.7 afterwards.
void ProceduralMaterial::AcceptGenerationResult(ProceduralGenerationData& request)
{
    const std::vector<SubstanceInput> kept = m_GenerationData.m_Inputs;
    m_GenerationData = request;
    // Values are matched by index, bounded by the shorter list.
    for (size_t j = 0; j < kept.size() && j < m_GenerationData.m_Inputs.size(); ++j)
        m_GenerationData.m_Inputs[j].value = kept[j].value;
    // Runs last, since it writes out the output records just taken from the request.
    m_GenerationData.ApplyOutputRecords();
}

// ---- inputs ----

SubstanceInput* ProceduralMaterial::FindInput(const QorvaStr& name)
{
    for (SubstanceInput& input : m_GenerationData.m_Inputs)
        if (input.name == name)
            return &input;
    for (SubstanceInput& input : m_GenerationData.m_Inputs)
        if (input.label == name)
            return &input;
    return nullptr;
}

bool ProceduralMaterial::GetProceduralBoolean(const QorvaStr& name)
{
    SubstanceInput* input = FindInput(name);
    return input != nullptr && input->value.scalar[0] > 0.5f;
}

float ProceduralMaterial::GetProceduralFloat(const QorvaStr& name)
{
    SubstanceInput* input = FindInput(name);
    return input != nullptr ? input->value.scalar[0] : 0.0f;
}

void ProceduralMaterial::GetProceduralVector(const QorvaStr& name, float out[4])
{
    SubstanceInput* input = FindInput(name);
    for (int c = 0; c < 4; ++c)
        out[c] = input != nullptr ? input->value.scalar[c] : 0.0f;
}

int ProceduralMaterial::GetProceduralEnum(const QorvaStr& name)
{
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return -1;
    const int32_t value = ToInt32(input->value.scalar[0]);
    for (size_t i = 0; i < input->enumValues.size(); ++i)
        if (input->enumValues[i].value == value)
            return int(i);
    return -1;
}

Texture2D* ProceduralMaterial::GetProceduralTexture(const QorvaStr& name)
{
    SubstanceInput* input = FindInput(name);
    if (input == nullptr || input->internalType != kSubstanceInputImage)
        return nullptr;
    return input->value.texture.Dereference();
}

namespace
{
void Apply(ProceduralMaterial& material, SubstanceInput& input, const InputValueArgument& value)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->ApplyInputValue(material, input, value);
    else if ((material.GetFlags() & kProceduralBroken) == 0)
        material.SetInputValue(input, value);
}
}  // namespace

void ProceduralMaterial::SetProceduralFloat(const QorvaStr& name, float value)
{
    InputValueArgument argument;
    argument.scalar[0] = value;
    if (!CanSetInputs())
        return;
    if (SubstanceInput* input = FindInput(name))
        Apply(*this, *input, argument);
}

void ProceduralMaterial::SetProceduralBoolean(const QorvaStr& name, bool value) { SetProceduralFloat(name, value ? 1.0f : 0.0f); }

void ProceduralMaterial::SetProceduralVector(const QorvaStr& name, const float value[4])
{
    InputValueArgument argument;
    for (int c = 0; c < 4; ++c)
        argument.scalar[c] = value[c];
    if (!CanSetInputs())
        return;
    if (SubstanceInput* input = FindInput(name))
        Apply(*this, *input, argument);
}

void ProceduralMaterial::SetProceduralEnum(const QorvaStr& name, int index)
{
    if (!CanSetInputs())
        return;
    SubstanceInput* input = FindInput(name);
    if (input == nullptr || index < 0 || size_t(index) >= input->enumValues.size())
        return;
    InputValueArgument argument;
    argument.scalar[0] = float(input->enumValues[size_t(index)].value);
    Apply(*this, *input, argument);
}

void ProceduralMaterial::SetProceduralTexture(const QorvaStr& name, Texture2D* texture)
{
    if (!CanSetInputs())
        return;
    size_t count = 0;
    for (SubstanceInput& input : m_GenerationData.m_Inputs)
    {
        if (input.name == name)
        {
            if (input.type != 8 || count >= m_GenerationData.textureInputSlots.size())
                return;
            const int32_t id = texture != nullptr ? texture->GetInstanceID() : 0;
            m_GenerationData.textureInputSlots[count].textureInstanceID = id;
            InputValueArgument argument;
            argument.texture = id;
            Apply(*this, input, argument);
            return;
        }
        if (input.type == 8)
            ++count;
    }
}

bool ProceduralMaterial::IsProceduralPropertyCached(const QorvaStr& name)
{
    SubstanceInput* input = FindInput(name);
    return input != nullptr && (input->flags & kInputCached) != 0;
}

void ProceduralMaterial::CacheProceduralProperty(const QorvaStr& name, bool cached)
{
    if (SubstanceInput* input = FindInput(name))
        input->flags = cached ? (input->flags | kInputCached) : (input->flags & ~uint32_t(kInputCached));
}

void ProceduralMaterial::ClearCache()
{
    if (!CheckNotFrozen("ClearCache"))
        return;
    for (SubstanceInput& input : m_GenerationData.m_Inputs)
        input.flags &= ~uint32_t(kInputCached);
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueCacheFlush(*this);
}

bool ProceduralMaterial::CanSetInputs()
{
    if (IsWorldPlaying() && m_GenerationData.m_LoadingBehavior == kProceduralBakeAndDiscard)
    {
        DebugStringToFile(Format("ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName()).c_str(),
                          0, "", 0, kLogModeWarning, GetInstanceID());
        return false;
    }
    return true;
}

bool ProceduralMaterial::CheckNotFrozen(const char* operation)
{
    if ((m_GenerationData.m_Flags & kProceduralFrozen) == 0)
        return true;
    const QorvaStr message =
        Format("ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.", GetName(),
               operation);
    if (gInvalidOperationHandler != nullptr)
        gInvalidOperationHandler(message.c_str());
    else if (GetMonoManagerPtr() != nullptr)
        Scripting::RaiseInvalidOperationException("%s", message.c_str());
    else
        ErrorString(message);
    return false;
}

void ProceduralMaterial::ClampInputValue(const SubstanceInput& input, InputValueArgument& value)
{
    if (input.type == 7 && !input.enumValues.empty())
    {
        const int32_t truncated = ToInt32(value.scalar[0]);
        for (const SubstanceEnumItem& item : input.enumValues)
            if (item.value == truncated)
                return;
        value.scalar[0] = float(input.enumValues[0].value);
        return;
    }
    const int n = GetInputComponentCount(input.internalType);
    const bool integer = IsIntegerType(input.internalType);
    for (int c = 0; c < n; ++c)
    {
        float& x = value.scalar[c];
        if (integer)
        {
            int32_t v = ToInt32(x + 0.5f);
            if ((input.flags & kInputClamped) != 0)
            {
                const int32_t low = ToInt32(input.minimum), high = ToInt32(input.maximum);
                v = v < low ? low : std::min(v, high);
            }
            x = float(v);
        }
        else if ((input.flags & kInputClamped) != 0)
        {
            if (x < input.minimum)
                x = input.minimum;
            else if (x > input.maximum)
                x = input.maximum;
        }
    }
}

void ProceduralMaterial::SetInputValue(SubstanceInput& input, const InputValueArgument& argument)
{
    InputValueArgument value = argument;
    ClampInputValue(input, value);
    bool changed = false;
    if (input.type == 8)
    {
        input.value.texture = PPtr<Texture2D>::FromInstanceID(value.texture);
        changed = true;
    }
    else
    {
        const int n = GetInputComponentCount(input.internalType);
        for (int c = 0; c < n; ++c)
            if (!(input.value.scalar[c] == value.scalar[c]))
                changed = true;
        if (changed)
            for (int c = 0; c < n; ++c)
                input.value.scalar[c] = value.scalar[c];
    }
    if (changed)
    {
        input.flags |= kInputChanged;
        const int behavior = m_GenerationData.m_LoadingBehavior;
        if (behavior == kProceduralLoadGenerateCached || behavior == kProceduralLoadNothingCached)
        {
            m_GenerationData.m_Flags |= kProceduralNoCache;
            MarkAllPending();
        }
    }
    if ((m_GenerationData.m_Flags & kProceduralFixedSizeAndSeed) != 0 && IsFixableInputName(input.name))
    {
        m_GenerationData.m_Flags &= ~uint32_t(kProceduralFixedSizeAndSeed);
        DropLinkedData();
        if (SubstanceArchive* archive = m_SubstancePackage.Dereference())
            m_GenerationData.SetPackageContent(archive->GetContent());
    }
}

void ProceduralMaterial::FreezeAndReleaseSourceData()
{
    if ((m_GenerationData.m_Flags & kProceduralFrozen) != 0)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(*this);
    m_GenerationData.ReleaseTextureInputImages();
    m_GenerationData.ReleaseLinkedData();
    m_SubstancePackage = PPtr<SubstanceArchive>();
    for (SubstanceInput& input : m_GenerationData.m_Inputs)
        if (input.internalType == kSubstanceInputImage)
            input.value.texture = PPtr<Texture2D>();
    m_GenerationData.m_Flags |= kProceduralFrozen;
}
