/*
 * Holds the inputs, output records and engine links of one procedural material and generates its
 * textures from them. CopyFromMaterial takes a working copy, GenerateOutputs works on that data,
 * and ApplyOutputRecords copies the records to the texture objects. GenerateOutputs tries cached
 * outputs first, and otherwise pushes inputs and outputs to the engine handle in two passes and
 * computes. ApplyTextureInput fills the image slots whose kit records ApplyInputs pushes. Copies
 * share the handle holder and package content through reference counts, while pixel buffers belong
 * to a single slot.
 */
#include "Procedural/ProceduralGenerationData.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/Formats/Image.h"
#include "Procedural/ProceduralMaterial.h"
#include "Procedural/ProceduralTexture.h"
#include "Procedural/SubstanceArchive.h"
#include "Procedural/SubstancePacking.h"
#include "Procedural/SubstanceSystem.h"

#include <cmath>
#include <cstring>
#include <limits>

// ---- records ----

int GetInputComponentCount(int internalType)
{
    // Types 0 to 3 are the ones ApplyInputs sends as floats; 4 and 8 to 10 are sent as integers.
    // The -1 for other types, images among them, is a marker and must not be used as a count.
    switch (internalType)
    {
        case 0:
        case 4: return 1;
        case 1:
        case 8: return 2;
        case 2:
        case 9: return 3;
        case 3:
        case 10: return 4;
        default: return -1;
    }
}

bool IsFixableInputName(const QorvaStr& name) { return name == "$outputsize" || name == "$randomseed"; }

// The lower limit is minus max() because min() of a float is the smallest positive normal value,
// not the most negative one.
SubstanceInput::SubstanceInput() : minimum(-std::numeric_limits<float>::max()), maximum(std::numeric_limits<float>::max()) {}

TextureInputSlot::~TextureInputSlot() { ReleaseBuffers(); }

// Delegates to the default constructor first, because the assignment starts by releasing the
// buffers of its target and so needs initialized pointers.
TextureInputSlot::TextureInputSlot(const TextureInputSlot& other) : TextureInputSlot() { *this = other; }

// The bound texture and the kit's last request are copied; the buffers belong to one slot only, so
// a copy starts without them and makes its own at its first image request.
TextureInputSlot& TextureInputSlot::operator=(const TextureInputSlot& other)
{
    if (this == &other)
        return *this;
    ReleaseBuffers();
    textureInstanceID = other.textureInstanceID;
    std::memset(&kitRecord, 0, sizeof(kitRecord));
    // A cleared request never matches a real one, so ApplyTextureInput sets up the copy's image
    // and kit record from scratch.
    requestWidth = requestHeight = 0;
    requestFormat = requestMipmaps = 0;
    return *this;
}

void TextureInputSlot::ReleaseBuffers()
{
    if (image != nullptr)
    {
        QORVA_DELETE(image, kMemSubstance);
        image = nullptr;
    }
    if (wideBuffer != nullptr)
    {
        QORVA_FREE(kMemSubstance, wideBuffer);
        wideBuffer = nullptr;
    }
    // This pointer refers to the image's data or to wideBuffer and owns neither, so it must not
    // outlive them.
    kitRecord.buffer = nullptr;
}

int GetProceduralOutputTextureFormat(int outputFormat)
{
    switch (outputFormat)
    {
        case 0: return kTexFormatDXT5;
        case 1: return kTexFormatRGBA32;
        case 2: return kTexFormatDXT1;
        default: return kTexFormatRGBA32;
    }
}

// ---- counted links ----

ProceduralGenerationData::ProceduralGenerationData(const ProceduralGenerationData& other) { *this = other; }

// The two links go through their setters to keep the reference counts right; a plain pointer copy
// would release them once too often. Copied texture slots arrive without pixel buffers.
ProceduralGenerationData& ProceduralGenerationData::operator=(const ProceduralGenerationData& other)
{
    if (this == &other)
        return *this;
    SetPackageContent(other.packageContent);
    SetHandleHolder(other.handleHolder);
    ownerInstanceID = other.ownerInstanceID;
    m_Flags = other.m_Flags;
    m_Inputs = other.m_Inputs;
    textureInputSlots = other.textureInputSlots;
    outputRecords = other.outputRecords;
    m_PrototypeName = other.m_PrototypeName;
    m_LoadingBehavior = other.m_LoadingBehavior;
    m_Hash = other.m_Hash;
    return *this;
}

ProceduralGenerationData::~ProceduralGenerationData() { ReleaseLinkedData(); }

// The new holder is counted before the old one is released, and the field already points to the
// new one when Release runs. Setting the same holder again changes no count. SetPackageContent
// follows the same order.
void ProceduralGenerationData::SetHandleHolder(SubstanceHandleHolder* holder)
{
    if (holder == handleHolder)
        return;
    if (holder != nullptr)
        holder->AddUser();
    SubstanceHandleHolder* previous = handleHolder;
    handleHolder = holder;
    if (previous != nullptr)
        previous->Release();
}

void ProceduralGenerationData::SetPackageContent(SubstancePackageContent* content)
{
    if (content == packageContent)
        return;
    if (content != nullptr)
        content->AddReference();
    SubstancePackageContent* previous = packageContent;
    packageContent = content;
    if (previous != nullptr)
        previous->Release();
}

// Can be called repeatedly: once a link is null, its setter returns at once. The destructor relies
// on this.
void ProceduralGenerationData::ReleaseLinkedData()
{
    SetHandleHolder(nullptr);
    SetPackageContent(nullptr);
}

void ProceduralGenerationData::ReleaseTextureInputImages()
{
    for (TextureInputSlot& slot : textureInputSlots)
        slot.ReleaseBuffers();
}

// ---- the material side ----

void ProceduralGenerationData::CopyFromMaterial(ProceduralMaterial& material)
{
    *this = material.GetGenerationData();
    // Recomputes the generated mark from whether the material's texture can be found. A record
    // that matches none of the material's textures keeps its copied mark. ApplyTextureOutputs
    // reads the mark to force outputs that were not generated yet.
    for (ProceduralTextureOutputRecord& record : outputRecords)
        for (const PPtr<ProceduralTexture>& texture : material.GetTextures())
            if (texture.GetInstanceID() == record.textureInstanceID)
                record.hasBeenGenerated = texture.Dereference() != nullptr;
}

void ProceduralGenerationData::ApplyOutputRecords()
{
    for (ProceduralTextureOutputRecord& record : outputRecords)
    {
        ProceduralTexture* texture = dynamic_cast<ProceduralTexture*>(Object::IDToPointer(record.textureInstanceID));
        if (texture == nullptr)
            continue;
        ProceduralTextureOutputRecord& target = texture->GetRecord();
        // The state flags and upload state belong to the texture, so they are saved around the
        // assignment that overwrites the whole record.
        const uint32_t stateFlags = target.stateFlags;
        const int32_t uploadState = target.uploadState;
        target = record;
        target.stateFlags = stateFlags;
        target.uploadState = uploadState;
        target.hasBeenGenerated = texture->GetDataWidth() != 0;
        record.hasBeenGenerated = texture->GetDataWidth() != 0;
    }
}

// ---- generation (worker) ----

bool ProceduralGenerationData::GenerateOutputs(SubstanceCollectedOutputs& collected)
{
    if ((m_Flags & kProceduralBroken) != 0)
        return true;
    std::set<uint32_t> loaded;
    // With a cache hit the engine is not touched. Only the pending marks are cleared;
    // kInputChanged stays set, because those values have not been pushed to the handle and a later
    // run still has to do it.
    if (LoadCachedOutputs(*this, loaded))
    {
        for (SubstanceInput& input : m_Inputs)
            input.flags &= ~uint32_t(kInputPending);
        m_Flags &= ~uint32_t(kProceduralAllOutputsDirty);
        return true;
    }
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr || handleHolder == nullptr || handleHolder->handle == nullptr)
        return true;
    system->SetActiveHolder(handleHolder);
    std::set<uint32_t> dirty;
    bool changed = false;
    bool all = false;
    if ((m_Flags & kProceduralAllOutputsDirty) != 0)
    {
        m_Flags &= ~uint32_t(kProceduralAllOutputsDirty);
        all = true;
    }
    // Pass 0 pushes values and gathers the outputs they alter, so it must come before the outputs
    // are pushed. Pass 1 then pushes hints for changed or cached inputs and clears the marks that
    // pass 0 reads. The dirty set carries over from one pass to the next.
    ApplyInputs(changed, 0, dirty);
    if ((m_Flags & kProceduralReadable) != 0)
        all = true;
    if (all)
        for (const ProceduralTextureOutputRecord& record : outputRecords)
            dirty.insert(record.PackageUID());
    ApplyTextureOutputs(changed, 0, dirty, loaded);
    ApplyInputs(changed, 1, dirty);
    ApplyTextureOutputs(changed, 1, dirty, loaded);
    SubstanceHandle* handle = handleHolder->handle;
    // False is returned only when the handle was ready and nothing needed computing. A failed
    // compute is posted as an error, but the flush and the save still run.
    if ((m_Flags & kProceduralReadable) != 0 || changed || all)
    {
        const int result = substanceHandleCompute(handle, 0);
        if (result != 0)
            system->PostError("Failed to start substance computation", ownerInstanceID, uint32_t(result));
        substanceHandleFlush(handle);
        SaveCachedOutputs(*this, collected, loaded);
        return true;
    }
    substanceHandleFlush(handle);
    return false;
}

namespace
{
// A float as int32 truncated toward zero; outside the int32 range the lowest int32.
int32_t TruncateToInt32(float value)
{
    // The test is written as a negated range so that NaN, which fails every comparison, also takes
    // this branch. Inside the range -3.7 gives -3; 2147483648 is already outside and gives the
    // lowest value.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}
}  // namespace

void ProceduralGenerationData::ApplyInputs(bool& changed, int pass, std::set<uint32_t>& dirty)
{
    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceHandle* handle = handleHolder->handle;
    size_t imageIndex = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        // Counts image inputs only, and before any continue, so skipped inputs cannot shift the
        // numbering. For float, image, float, image the two images get slots 0 and 1.
        // ApplyTextureInput counts the same way.
        const size_t slot = imageIndex;
        if (input.internalType == kSubstanceInputImage)
            ++imageIndex;
        // A fixed size or seed input is never pushed as a value. If it is pending it still goes
        // on, so that the outputs it alters become dirty.
        const bool fixed = (m_Flags & kProceduralFixedSizeAndSeed) != 0 && IsFixableInputName(input.name);
        const bool pending = (input.flags & kInputPending) != 0;
        if (pending)
            changed = true;
        if (fixed && !pending)
            continue;
        if (pass == 1)
        {
            // Bit 0x1 holds back the hint but not the bookkeeping: the run counts as changed and
            // the changed mark is cleared either way.
            if ((input.flags & (kInputChanged | kInputCached)) != 0)
            {
                if ((input.flags & 0x1) == 0)
                {
                    const int result = substanceHandlePushSetInput(handle, kSubstancePushHint, input.internalIndex,
                                                                   uint32_t(input.internalType), nullptr, nullptr);
                    if (result != 0)
                        system->PostError("Failed to apply substance input as hint", ownerInstanceID, uint32_t(result));
                }
                changed = true;
                input.flags &= ~uint32_t(kInputChanged);
            }
            if (pending)
            {
                changed = true;
                input.flags &= ~uint32_t(kInputPending);
            }
            continue;
        }
        // Image inputs pass even without a mark, so pass 0 handles them on every run and marks
        // their outputs dirty.
        if ((input.flags & (kInputChanged | kInputPending)) == 0 && input.internalType != kSubstanceInputImage)
            continue;
        if (!fixed)
        {
            int result = 0;
            bool pushed = true;
            const int type = input.internalType;
            if (type >= 0 && type <= 3)
                result = substanceHandlePushSetInput(handle, 0, input.internalIndex, uint32_t(type), input.value.scalar, nullptr);
            else if (type == 4 || (type >= 8 && type <= 10))
            {
                int32_t integers[4];
                for (int c = 0; c < 4; ++c)
                    integers[c] = TruncateToInt32(input.value.scalar[c]);
                result = substanceHandlePushSetInput(handle, 0, input.internalIndex, uint32_t(type), integers, nullptr);
            }
            else if (type == kSubstanceInputImage)
            {
                if (slot < textureInputSlots.size())
                    result = substanceHandlePushSetInput(handle, 0, input.internalIndex, uint32_t(type),
                                                         &textureInputSlots[slot].kitRecord, nullptr);
                else
                {
                    system->PostError("Failed to apply substance input image", ownerInstanceID, 0);
                    pushed = false;
                }
            }
            else
            {
                system->PostError("Unsupported substance input type", ownerInstanceID, 0);
                pushed = false;
            }
            if (pushed && result != 0)
                system->PostError("Failed to apply substance input", ownerInstanceID, 0);
        }
        dirty.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
}

// Pushes the outputs that are dirty and were not loaded from the cache. Dirty and loaded hold
// package UIDs, while the engine's list and the system's table use current UIDs. With dirty {10,
// 11} and loaded {11}, only the record with package UID 10 is pushed, under its current UID.
void ProceduralGenerationData::ApplyTextureOutputs(bool& changed, int pass, std::set<uint32_t>& dirty,
                                                   const std::set<uint32_t>& loaded)
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (pass == 0)
        for (const ProceduralTextureOutputRecord& record : outputRecords)
            if (record.textureInstanceID != 0 && !record.hasBeenGenerated)
            {
                dirty.insert(record.PackageUID());
                changed = true;
            }
    std::map<uint32_t, ProceduralTextureOutputRecord>& table = system->GetOutputTable();
    table.clear();
    std::vector<uint32_t> list;
    for (const ProceduralTextureOutputRecord& record : outputRecords)
        if (record.textureInstanceID != 0 && dirty.count(record.PackageUID()) != 0 && loaded.count(record.PackageUID()) == 0)
        {
            table[record.CurrentUID()] = record;
            list.push_back(record.CurrentUID());
        }
    // With nothing to produce, changed is reset even if inputs were pushed, so GenerateOutputs
    // does not compute on their account.
    if (list.empty())
    {
        dirty.clear();
        changed = false;
        return;
    }
    const int result = substanceHandlePushOutputs(handleHolder->handle, pass == 0 ? kSubstancePushOutputs : 0x802, list.data(),
                                                  uint32_t(list.size()), nullptr);
    if (result != 0)
        system->PostError("Failed to apply substance texture outputs", ownerInstanceID, uint32_t(result));
}

namespace
{
// Pairs a kit pixel format with the 8-bit image format the slot is filled in. kitBytes is the size
// of one kit pixel: format 24 takes 6 bytes, three channels of 16 bits.
struct ImageInputFormat
{
    uint8_t kitFormat;
    TextureFormat slotFormat;
    uint32_t kitBytes;
};
const ImageInputFormat kImageInputFormats[] = {{0, kTexFormatRGBA32, 4}, {16, kTexFormatRGBA32, 8}, {8, kTexFormatRGB24, 3},
                                               {24, kTexFormatRGB24, 6},  {12, kTexFormatRGB24, 1},  {28, kTexFormatRGB24, 2}};
}  // namespace

// Nothing is written to the request. The pixels go to the slot's kitRecord, the record whose
// address ApplyInputs pushed for this input.
void ProceduralGenerationData::ApplyTextureInput(uint32_t kitIndex, SubstanceImageRequest* request)
{
    SubstanceSystem* system = GetSubstanceSystem();
    size_t slotIndex = 0;
    SubstanceInput* found = nullptr;
    for (SubstanceInput& input : m_Inputs)
    {
        if (input.internalIndex == kitIndex && input.internalType == kSubstanceInputImage)
        {
            found = &input;
            break;
        }
        if (input.internalType == kSubstanceInputImage)
            ++slotIndex;
    }
    if (found == nullptr || slotIndex >= textureInputSlots.size())
    {
        system->PostError("Failed to push Substance texture input : unexpected error", ownerInstanceID, 0);
        return;
    }
    const ImageInputFormat* format = nullptr;
    for (const ImageInputFormat& entry : kImageInputFormats)
        if (entry.kitFormat == request->pixelFormat)
            format = &entry;
    if (format == nullptr)
    {
        ErrorString(Format("Failed to push Substance texture input : unsupported format %d for input %s", int(request->pixelFormat),
                           found->name.c_str()));
        return;
    }
    TextureInputSlot& slot = textureInputSlots[slotIndex];
    // Bit 0x10 means 16-bit channels, and both bits of 0x0C together mean grey. Format 28 is 0x1C,
    // so wide and grey; 12 is grey only; 24 is wide only.
    const bool wide = (format->kitFormat & 0x10) != 0;
    const bool grey = (format->kitFormat & 0x0C) == 0x0C;
    // Kit images are small sides of at most the kit's largest output.
    const uint32_t width = std::min<uint32_t>(request->width, 4096), height = std::min<uint32_t>(request->height, 4096);
    // Buffers are reused while the request stays the same. The 8-bit grey case below leaves an
    // Alpha8 image in the slot, which fails the format test, so the next request restores the
    // RGB24 image.
    if (slot.requestWidth != width || slot.requestHeight != height || slot.requestFormat != request->pixelFormat ||
        slot.image == nullptr || slot.image->GetFormat() != format->slotFormat)
    {
        slot.requestWidth = width;
        slot.requestHeight = height;
        slot.requestFormat = request->pixelFormat;
        slot.requestMipmaps = request->mipmapCount;
        slot.kitRecord.width = uint16_t(width);
        slot.kitRecord.height = uint16_t(height);
        slot.kitRecord.pixelFormat = request->pixelFormat;
        slot.kitRecord.reserved0 = 0;
        slot.kitRecord.mipmapCount = request->mipmapCount;
        if (slot.image == nullptr)
            slot.image = QORVA_NEW(Image, kMemSubstance)();
        slot.image->SetSizeAndFormat(int(width), int(height), format->slotFormat, true);
        if (slot.wideBuffer != nullptr)
        {
            QORVA_FREE(kMemSubstance, slot.wideBuffer);
            slot.wideBuffer = nullptr;
        }
        if (wide)
        {
            slot.wideBuffer = malloc_internal(size_t(width) * height * format->kitBytes, 16, kMemSubstance, kAllocateOptionsCanFail,
                                              __FILE__, __LINE__);
            if (slot.wideBuffer == nullptr)
            {
                system->PostError("Could not allocate memory for textureInput.buffer (ApplyTextureInput)", ownerInstanceID, 0);
                return;
            }
            slot.kitRecord.buffer = slot.wideBuffer;
        }
        else
            slot.kitRecord.buffer = slot.image->GetImageData();
    }
    if (slot.textureInstanceID != 0)
    {
        // The conversions read the image as soon as this returns, so its pixels have to be in
        // place by then.
        system->RequestTextureInput(ownerInstanceID, slot.textureInstanceID, slot.image);
        Image& image = *slot.image;
        const size_t pixels = size_t(width) * height;
        const uint8_t* source = image.GetImageData();
        if (grey && wide)
        {
            // Multiplying before dividing keeps the fraction of the average: 10, 20, 31 gives 61 *
            // 256 / 3 = 5205, where dividing first would give 5120.
            uint16_t* out = static_cast<uint16_t*>(slot.wideBuffer);
            for (size_t p = 0; p < pixels; ++p)
                out[p] = uint16_t(((source[p * 3] + source[p * 3 + 1] + source[p * 3 + 2]) * 256) / 3);
        }
        else if (grey)
        {
            Image* alpha = QORVA_NEW(Image, kMemSubstance)(int(width), int(height), kTexFormatAlpha8);
            uint8_t* out = alpha->GetImageData();
            for (size_t p = 0; p < pixels && out != nullptr; ++p)
                out[p] = uint8_t((source[p * 3] + source[p * 3 + 1] + source[p * 3 + 2]) / 3);
            // The source pointer reads from the old image, so it can be deleted only after the
            // loop. The kit record is then pointed at the new image's data.
            QORVA_DELETE(slot.image, kMemSubstance);
            slot.image = alpha;
            slot.kitRecord.buffer = alpha->GetImageData();
        }
        else if (wide)
        {
            uint16_t* out = static_cast<uint16_t*>(slot.wideBuffer);
            // Two bytes per channel, so 8 bytes give 4 channels and 6 give 3. The factor 257
            // stretches 8 bits over the full 16-bit range: 128 becomes 32896 and 255 becomes
            // 65535.
            const size_t channels = format->kitBytes / 2;
            for (size_t i = 0; i < pixels * channels; ++i)
                out[i] = uint16_t(source[i] * 257);
        }
    }
    else
        slot.image->ClearImage(ColorRGBA32(0, 0, 0, 0), 3);
    // Reached with or without a bound texture, but not after the early returns above.
    if (handleHolder != nullptr)
        system->PostHandleUser(handleHolder->handle, ownerInstanceID);
}
