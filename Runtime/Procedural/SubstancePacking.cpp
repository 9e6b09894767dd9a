/*
 * PackSubstances takes a batch of requests through one linker in fixed steps: push packages and
 * shape their outputs, select outputs, link once, open one kit handle on the result, and match
 * inputs to their indices in it. A request that fails by itself is flagged kProceduralBroken and
 * dropped, while a failed shared step breaks the whole link list. Renumbering changes only the
 * linked or current identifiers, through a callback that finds its request by a file-level
 * pointer, so two passes must not overlap. The holder is reference counted and frees itself with
 * its last user.
 */
#include "Procedural/SubstancePacking.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "Procedural/ProceduralMaterial.h"
#include "Procedural/SubstanceArchive.h"
#include "Procedural/SubstanceSystem.h"

#include <algorithm>
#include <cstring>

namespace
{
// The material whose identifiers the linker's collision callback renumbers (one push at a time).
ProceduralGenerationData* gCollidingRequest = nullptr;

// Notes the new number of an identifier that the linker had to change. It searches by the package
// identifier and writes only the linked or current one, so PackSubstances must reset those before
// the push, not after. If output 7 becomes 9, the record with package UID 7 gets current UID 9,
// and each record that takes its alpha from 7 gets alpha UID 9.
void OnIdentifierCollision(void*, uint32_t kind, uint32_t previous, uint32_t identifier)
{
    ProceduralGenerationData* request = gCollidingRequest;
    if (request == nullptr)
        return;
    if (kind == kSubstanceLinkerCollisionInput)
    {
        for (SubstanceInput& input : request->m_Inputs)
            if (input.internalIdentifier == previous)
            {
                input.linkedIdentifier = identifier;
                break;
            }
    }
    else if (kind == kSubstanceLinkerCollisionOutput)
    {
        for (ProceduralTextureOutputRecord& record : request->outputRecords)
        {
            if (record.PackageUID() == previous)
                record.SetCurrentUID(identifier);
            if (record.AlphaPackageUID() == previous)
                record.SetAlphaCurrentUID(identifier);
        }
    }
}

void LogFor(const QorvaStr& message, int instanceID, int mode = kLogModeError)
{
    DebugStringToFile(message.c_str(), 0, "", 0, mode, instanceID);
}

void BreakAll(std::vector<ProceduralGenerationData*>& requests)
{
    for (ProceduralGenerationData* request : requests)
        request->m_Flags |= kProceduralBroken;
}

// Owns the linker context and handle for one scope. Open can fail halfway and leave the context
// set, and the destructor still releases whatever was made. Close resets both pointers, so calling
// it early and again from the destructor releases nothing twice.
struct Linker
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    bool Open(bool withCallback)
    {
        if (substanceLinkerContextInit(&context, 0x10001, 19) != 0)
            return false;
        if (withCallback && substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackCollision,
                                                              reinterpret_cast<void*>(OnIdentifierCollision)) != 0)
            return false;
        return substanceLinkerHandleInit(&handle, context) == 0;
    }
    void Close()
    {
        if (handle)
            substanceLinkerHandleRelease(handle);
        if (context)
            substanceLinkerContextRelease(context);
        handle = nullptr;
        context = nullptr;
    }
    ~Linker() { Close(); }
};

// Inputs whose package identifier is 0 take theirs from a kit handle on a link of the package alone.
bool IdentifyInputs(ProceduralGenerationData& request, const void* package, size_t size)
{
    Linker linker;
    const void* linked = nullptr;
    size_t linkedSize = 0;
    // Opened without the collision callback: this side link must not renumber anything in the
    // request that gCollidingRequest points to.
    if (!linker.Open(false) || substanceLinkerHandlePushAssemblyMemory(linker.handle, package, size) != 0 ||
        substanceLinkerHandleLink(linker.handle, &linked, &linkedSize) != 0)
        return false;
    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceHandle* handle = nullptr;
    if (system != nullptr && substanceHandleInit(&handle, system->GetKitContext(), linked, linkedSize, 0) == 0)
    {
        for (SubstanceInput& input : request.m_Inputs)
        {
            SubstanceInputDesc desc;
            if (substanceHandleGetInputDesc(handle, input.internalIndex, &desc) == 0)
                input.internalIdentifier = desc.identifier;
        }
        substanceHandleRelease(handle);
    }
    return true;
}
}  // namespace

// Has to run before AddUser, because it resets the user count to 0. The starting cache size of 4
// lies outside the table in GetSubstanceMemoryBudget, which then gives a budget of 1 byte, while
// memory level 0 gives 128 MiB.
void SubstanceHandleHolder::Init()
{
    linkedData = nullptr;
    handle = nullptr;
    userCount.store(0);
    freshLinkCount.store(0);
    dataBorrowed = false;
    memoryLevel = 0;
    cacheSize = 4;
}

void SubstanceHandleHolder::Release()
{
    if (userCount.fetch_sub(1) != 1)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // The system files its handle users under the handle pointer, so the entry goes before the
        // handle does; a new handle could otherwise get the same address and inherit the old
        // users.
        system->ForgetHolder(this);
        if (handle != nullptr)
            system->ReleaseHandle(handle);
    }
    else if (handle != nullptr)
        substanceHandleRelease(handle);
    if (!dataBorrowed && linkedData != nullptr)
        QORVA_FREE(kMemSubstance, linkedData);
    this->~SubstanceHandleHolder();
    QORVA_FREE(kMemSubstance, this);
}

void SubstanceHandleHolder::SetCacheSize(int size)
{
    cacheSize = size;
    // The working level sits one step above the cache size: 0 gives level 1 (256 MiB), 1 gives
    // level 2 (512 MiB), and 2 and 3 both give level 3 (no limit). Any other size gives level 0
    // (128 MiB).
    memoryLevel = size == 0 ? 1 : size == 1 ? 2 : (size == 2 || size == 3) ? 3 : 0;
}

uint64_t GetSubstanceMemoryBudget(int level)
{
    switch (level)
    {
        case 0: return 0x8000000;
        case 1: return 0x10000000;
        case 2: return 0x20000000;
        case 3: return 0;
        // UpdateMemoryBudget tells this 1 apart from a real amount: for a memory level it puts 128
        // MiB instead, for a cache size it passes the 1 on, which leaves practically no room for
        // cached data.
        default: return 1;
    }
}

uint32_t GetKitPixelFormat(int textureFormat)
{
    switch (textureFormat)
    {
        case 10: return 1;
        case 12: return 17;
        case 32:
        case 33: return 7;
        case 34: return 11;
        default: return 0;
    }
}

SubstanceHandle* GetKitHandle(const ProceduralMaterial& material)
{
    const SubstanceHandleHolder* holder = material.GetGenerationData().handleHolder;
    return holder != nullptr ? holder->handle : nullptr;
}

// Replaces each record's output with a copy whose channels are laid out for its texture, and
// points CurrentUID at the copy. CurrentUID and AlphaCurrentUID must already hold the identifiers
// given by the push. Stops at the first linker error and returns its code; records handled before
// it keep their new identifiers.
int ShuffleOutputs(SubstanceLinkerHandle* linker, std::vector<ProceduralTextureOutputRecord>& records,
                   std::vector<SubstanceInput>& inputs)
{
    for (ProceduralTextureOutputRecord& record : records)
    {
        const uint32_t self = record.CurrentUID();
        // Kept before CurrentUID is replaced below, because PackSubstances selects outputs by the
        // identifier from before the copy.
        record.sourceOutputUID = int32_t(self);
        SubstanceOutputShuffle shuffle;
        std::memset(&shuffle, 0, sizeof(shuffle));
        // Entries for red, green, blue, alpha; an output of format 5 is laid out alpha first.
        const int entry[4] = {record.generatedFormat == 5 ? 1 : 0, record.generatedFormat == 5 ? 2 : 1,
                              record.generatedFormat == 5 ? 3 : 2, record.generatedFormat == 5 ? 0 : 3};
        auto set = [&](int channel, uint32_t source, uint32_t sourceChannel, float low, float high) {
            shuffle.channels[entry[channel]] = {source, sourceChannel, low, high};
        };
        if (record.usageMode == 4)
        {
            shuffle.useLevels = 1;
            set(0, self, 0, 0.0f, 1.0f);
            set(1, self, 1, 1.0f, 0.0f);
            set(2, self, 2, 0.0f, 1.0f);
            set(3, self, 3, 0.0f, 1.0f);
        }
        else if (record.usageMode == 3)
        {
            // Usage mode 3 fills red, green and blue with the inverted source channel 1 and takes
            // alpha from source channel 0, so a source starting with 0.2, 0.7 becomes (0.3, 0.3,
            // 0.3, 0.2).
            shuffle.useLevels = 1;
            for (int c = 0; c < 3; ++c)
                set(c, self, 1, 1.0f, 0.0f);
            set(3, self, 0, 0.0f, 1.0f);
        }
        else
        {
            for (int c = 0; c < 3; ++c)
                set(c, self, uint32_t(c), 0.0f, 1.0f);
            // AlphaCurrentUID names the other output as it was pushed, not the shuffled copy its
            // own record may have received earlier in this loop, so the order of the records does
            // not matter. Without an alpha source, or with one that was not found, the output
            // falls back to itself.
            const uint32_t alpha = record.alphaSource != 0 && record.AlphaCurrentUID() != 0 ? record.AlphaCurrentUID() : self;
            const bool inverted = record.alphaSourceIsInverted;
            set(3, alpha, record.alphaSourceIsGrayscale ? 0 : 3, inverted ? 1.0f : 0.0f, inverted ? 0.0f : 1.0f);
            shuffle.useLevels = inverted ? 1 : 0;
        }
        uint32_t made = 0;
        const int result = substanceLinkerHandleCreateOutputCopy(linker, &made, GetKitPixelFormat(record.generatedFormat),
                                                                 uint32_t(record.mipmaps), 2, &shuffle);
        if (result != 0)
            return result;
        record.SetCurrentUID(made);
        // An input that changes the alpha source changes this output too.
        if (record.alphaSource != 0)
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(record.AlphaPackageUID()) != 0)
                    input.alteredTexturesUID.insert(record.PackageUID());
    }
    return 0;
}

// Resolves alphaSource, which is compared with output types, to the package identifier of the
// first output of that type. Records that already have an identifier are left alone. With no match
// it stays 0, and ShuffleOutputs then uses the record's own output for alpha.
void FillAlphaSourceIdentifiers(ProceduralGenerationData& data)
{
    for (ProceduralTextureOutputRecord& record : data.outputRecords)
    {
        if (record.alphaSource == 0 || record.AlphaPackageUID() != 0)
            continue;
        for (const ProceduralTextureOutputRecord& other : data.outputRecords)
            if (other.type == record.alphaSource)
            {
                record.SetAlphaPackageUID(other.PackageUID());
                break;
            }
    }
}

void PackSubstances(std::vector<ProceduralGenerationData*>& requests)
{
    if (requests.empty())
        return;
    Linker linker;
    if (!linker.Open(true))
    {
        ErrorString("Failed to initialize substance linker");
        BreakAll(requests);
        return;
    }
    std::vector<ProceduralGenerationData*> linkList;
    for (ProceduralGenerationData* request : requests)
    {
        if ((request->m_Flags & kProceduralBroken) != 0 || request->m_LoadingBehavior == kProceduralBakeAndDiscard)
            continue;
        SubstancePackageContent* content = request->packageContent;
        if (content == nullptr)
        {
            request->m_Flags |= kProceduralBroken;
            continue;
        }
        const dynamic_array<uint8_t>& package = content->GetPackageData();
        gCollidingRequest = request;
        for (ProceduralTextureOutputRecord& record : request->outputRecords)
            record.SetCurrentUID(record.PackageUID());
        if (!request->m_Inputs.empty() && request->m_Inputs[0].internalIdentifier == 0 &&
            !IdentifyInputs(*request, package.data(), package.size()))
        {
            LogFor("Failed to initialize substance linker", request->ownerInstanceID);
            request->m_Flags |= kProceduralBroken;
            continue;
        }
        for (SubstanceInput& input : request->m_Inputs)
            input.linkedIdentifier = input.internalIdentifier;
        for (ProceduralTextureOutputRecord& record : request->outputRecords)
            record.SetAlphaCurrentUID(record.AlphaPackageUID());
        // A second material of the same graph needs a copy of its own.
        const bool push = !content->pushed || content->prototypeNames.count(request->m_PrototypeName) != 0;
        // Materials of different graphs in one package share a push. With requests for graphs A, B
        // and again A, the first pushes, B reuses that push, and the second A pushes again, which
        // makes its identifiers collide and be renumbered.
        if (push)
        {
            if (substanceLinkerHandlePushAssemblyMemory(linker.handle, package.data(), package.size()) != 0)
            {
                LogFor("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", request->ownerInstanceID);
                request->m_Flags |= kProceduralBroken;
                continue;
            }
            content->pushed = true;
        }
        content->prototypeNames.insert(request->m_PrototypeName);
        const int shuffled = ShuffleOutputs(linker.handle, request->outputRecords, request->m_Inputs);
        if (shuffled != 0)
        {
            ErrorString(Format("Failed to pack substance (ShuffleOutputs, %d)", shuffled));
            request->m_Flags |= kProceduralBroken;
            continue;
        }
        if ((request->m_Flags & kProceduralFixedSizeAndSeed) != 0)
            for (SubstanceInput& input : request->m_Inputs)
            {
                if (!IsFixableInputName(input.name))
                    continue;
                // A constant is passed as integers, and casting a float outside the int32 range is
                // undefined. The upper bound 2147483520 is the largest float below 2^31, as
                // 2147483647 itself would round up to 2^31; NaN and infinities become 0.
                int32_t value[4];
                for (int c = 0; c < 4; ++c)
                    value[c] = int32_t(std::clamp(std::isfinite(input.value.scalar[c]) ? input.value.scalar[c] : 0.0f, -2147483648.0f,
                                                  2147483520.0f));
                if (substanceLinkerHandleSetConstantInput(linker.handle, input.linkedIdentifier, value) != 0)
                    break;
            }
        linkList.push_back(request);
    }
    gCollidingRequest = nullptr;

    // The push marks describe what this linker holds. Left set, they would make the next pass skip
    // a push that its own new linker needs, so they are cleared before any return from here on.
    auto clearPassState = [&]() {
        for (ProceduralGenerationData* request : requests)
            if (request->packageContent != nullptr)
            {
                request->packageContent->pushed = false;
                request->packageContent->prototypeNames.clear();
            }
    };
    if (!linkList.empty() && substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceSelectClear, 0) != 0)
    {
        ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        BreakAll(linkList);
        clearPassState();
        return;
    }
    // Goes backwards because a failing request is erased on the way: removing B from A, B, C at n
    // = 1 only moves C, which has been visited already.
    for (size_t n = linkList.size(); n-- > 0;)
    {
        ProceduralGenerationData* request = linkList[n];
        for (const ProceduralTextureOutputRecord& record : request->outputRecords)
        {
            const int result = substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceSelectSelect, uint32_t(record.sourceOutputUID));
            if (result != 0)
            {
                ErrorString(Format("Failed to pack substance (Substance_Linker_Select_Select, %d)", result));
                request->m_Flags |= kProceduralBroken;
                linkList.erase(linkList.begin() + std::ptrdiff_t(n));
                break;
            }
        }
    }
    if (linkList.empty())
    {
        clearPassState();
        return;
    }
    void* memory = malloc_internal(sizeof(SubstanceHandleHolder), 32, kMemSubstance, kAllocateOptionsCanFail, __FILE__, __LINE__);
    if (memory == nullptr)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        BreakAll(linkList);
        clearPassState();
        return;
    }
    SubstanceHandleHolder* holder = new (memory) SubstanceHandleHolder;
    holder->Init();
    holder->AddUser();

    ProceduralGenerationData* first = linkList.front();
    SubstancePackageContent* firstContent = first->packageContent;
    const bool single = linkList.size() == 1 && (first->m_Flags & kProceduralKeepLinkedBinary) != 0;
    const bool reuse = single && firstContent->HasLinkedBinaryData(first->m_PrototypeName);
    const void* linked = nullptr;
    size_t linkedSize = 0;
    if (!reuse && substanceLinkerHandleLink(linker.handle, &linked, &linkedSize) != 0)
    {
        LogFor("Failed to pack substances (substanceLinkerHandleLink)", first->ownerInstanceID);
        BreakAll(linkList);
        clearPassState();
        holder->Release();
        return;
    }
    bool stored = false;
    if (single)
    {
        if (reuse || firstContent->SaveLinkedBinaryData(first->m_PrototypeName, linked, linkedSize))
        {
            // The data stays in the package content, so the holder marks it as borrowed and
            // Release leaves it alone.
            holder->linkedData = const_cast<void*>(firstContent->GetLinkedBinaryData(first->m_PrototypeName));
            holder->dataBorrowed = true;
            stored = true;
        }
        else
            LogFor(Format("Failed to save SBSBIN data for material %s", first->m_PrototypeName.c_str()), 0, kLogModeWarning);
    }
    // Also reached when saving failed: the holder then gets its own copy, because the linker's
    // buffer goes away with the linker.
    if (!stored)
    {
        holder->linkedData = malloc_internal(linkedSize, 32, kMemSubstance, kAllocateOptionsCanFail, __FILE__, __LINE__);
        if (holder->linkedData == nullptr)
        {
            ErrorString("Could not allocate memory for Substance linked data");
            BreakAll(linkList);
            clearPassState();
            holder->Release();
            return;
        }
        std::memcpy(holder->linkedData, linked, linkedSize);
    }
    clearPassState();
    linker.Close();

    SubstanceSystem* system = GetSubstanceSystem();
    const size_t initSize = reuse ? 0 : linkedSize;
    if (system == nullptr ||
        substanceHandleInit(&holder->handle, system->GetKitContext(), holder->linkedData, initSize, 0) != 0)
    {
        // Release must find no handle to give back after a failed init.
        holder->handle = nullptr;
        LogFor("Failed to pack substances (substanceHandleInit)", first->ownerInstanceID);
        BreakAll(linkList);
        holder->Release();
        return;
    }
    for (ProceduralGenerationData* request : linkList)
    {
        bool error = false;
        for (SubstanceInput& input : request->m_Inputs)
        {
            input.internalIndex = uint32_t(-1);
            SubstanceInputDesc desc;
            // Indices are tried from 0 until the kit has no further input, matching by the linked
            // identifier, since two copies of a graph share the package identifier.
            for (uint32_t index = 0; substanceHandleGetInputDesc(holder->handle, index, &desc) == 0; ++index)
                if (desc.identifier == input.linkedIdentifier)
                {
                    input.internalIndex = index;
                    break;
                }
            // An input turned into a constant may have no index in the handle any more; it keeps
            // -1 and is no error. Any other missing input breaks this request alone.
            const bool fixed = (request->m_Flags & kProceduralFixedSizeAndSeed) != 0 && IsFixableInputName(input.name);
            if (input.internalIndex == uint32_t(-1) && !fixed)
                error = true;
        }
        if (error)
        {
            LogFor("Failed to pack substances (SubstanceInputDesc)", request->ownerInstanceID);
            request->m_Flags |= kProceduralBroken;
            continue;
        }
        request->SetHandleHolder(holder);
        // Given back by IntegrateFinishedOutputs when the material's first outputs after this link
        // are in place.
        holder->freshLinkCount.fetch_add(1);
        request->m_Flags |= kProceduralFreshlyLinked;
    }
    // Drops the use that this function took for itself; if no request took the holder, this frees
    // it.
    holder->Release();
}
