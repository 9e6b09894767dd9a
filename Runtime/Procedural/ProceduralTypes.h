#pragma once
// The records a procedural material is made of: its inputs (value, range, enumeration items and
// the outputs each changes), its output records (one per generated texture, also embedded in each
// ProceduralTexture), the per-image-input slots, and the bits of the material's flag word.

#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/TransferBase.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

class Image;
class Texture2D;

// Bits of ProceduralMaterial's m_Flags.
enum ProceduralMaterialFlags : uint32_t
{
    kProceduralLegacyGenerateAtLoad = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralCloneOutputsPending = 0x8,
    kProceduralFixedSizeAndSeed = 0x20,
    kProceduralGenerationRequested = 0x40,
    kProceduralKeepLinkedBinary = 0x80,
    kProceduralQualityReload = 0x200,
    kProceduralBroken = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralFreshlyLinked = 0x8000,
    kProceduralCacheWritten = 0x10000,
    kProceduralNoCache = 0x20000,
    kProceduralFrozen = 0x40000,
    kProceduralAllOutputsDirty = 0x80000
};

// When a material is generated.
enum ProceduralLoadingBehavior : int32_t
{
    kProceduralLoadNothing = 0,
    kProceduralLoadGenerate = 1,
    kProceduralLoadBaked = 2,
    kProceduralBakeAndDiscard = 3,
    kProceduralLoadGenerateCached = 4,
    kProceduralLoadNothingCached = 5
};

// Bits of a SubstanceInput's flags.
enum SubstanceInputFlags : uint32_t
{
    kInputChanged = 0x2,
    kInputCached = 0x4,
    kInputPending = 0x8,
    kInputClamped = 0x10
};

// Components that count for an input of a kit type: 1 to 4, or -1 for types without components.
int GetInputComponentCount(int internalType);
// True for the names the linker can fix as constants.
bool IsFixableInputName(const QorvaStr& name);

struct SubstanceEnumItem
{
    DECLARE_SERIALIZE(SubstanceEnumItem)
    int32_t value = 0;
    QorvaStr text;
};

struct SubstanceValue
{
    DECLARE_SERIALIZE(SubstanceValue)
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;
};

struct SubstanceInput
{
    DECLARE_SERIALIZE(SubstanceInput)
    SubstanceInput();

    QorvaStr name;
    QorvaStr label;
    QorvaStr group;
    QorvaStr visibleIf;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedIdentifier = 0;
    std::vector<QorvaStr> componentLabels;
    float minimum;
    float maximum;
    float step = 0.0f;
    std::vector<SubstanceEnumItem> enumValues;
    uint32_t flags = kInputPending;
    std::set<uint32_t> alteredTexturesUID;
};

// One generated output; the same fields sit inside every ProceduralTexture.
struct ProceduralTextureOutputRecord
{
    int32_t textureInstanceID = 0;
    int32_t type = 0;
    uint32_t stateFlags = 0;
    int32_t alphaSource = 0;
    int32_t sourceOutputUID = 0;
    int32_t generatedFormat = 0;
    int32_t format = 0;
    bool alphaSourceIsGrayscale = true;
    bool alphaSourceIsInverted = false;
    int32_t mipmaps = 0;
    uint64_t substanceTextureUID = 0;  // high half: package identifier; low half: current one
    uint64_t alphaSourceUID = 0;
    int32_t uploadState = 0;
    bool hasBeenGenerated = false;
    int32_t usageMode = 0;

    uint32_t PackageUID() const { return uint32_t(substanceTextureUID >> 32); }
    uint32_t CurrentUID() const { return uint32_t(substanceTextureUID); }
    void SetCurrentUID(uint32_t id) { substanceTextureUID = (substanceTextureUID & 0xFFFFFFFF00000000ull) | id; }
    uint32_t AlphaPackageUID() const { return uint32_t(alphaSourceUID >> 32); }
    uint32_t AlphaCurrentUID() const { return uint32_t(alphaSourceUID); }
    void SetAlphaCurrentUID(uint32_t id) { alphaSourceUID = (alphaSourceUID & 0xFFFFFFFF00000000ull) | id; }
    void SetAlphaPackageUID(uint32_t id) { alphaSourceUID = (alphaSourceUID & 0xFFFFFFFFull) | (uint64_t(id) << 32); }
};

// The working data of one image input: the bound texture, the record the kit reads its pixels
// through, the kit's last request, the slot's image and the 16-bit buffer of wide formats.
struct TextureInputSlot
{
    TextureInputSlot() { std::memset(&kitRecord, 0, sizeof(kitRecord)); }
    ~TextureInputSlot();
    TextureInputSlot(const TextureInputSlot& other);
    TextureInputSlot& operator=(const TextureInputSlot& other);
    // Frees the image and the 16-bit buffer.
    void ReleaseBuffers();

    int32_t textureInstanceID = 0;
    SubstanceTextureInput kitRecord;
    uint32_t requestWidth = 0;
    uint32_t requestHeight = 0;
    uint8_t requestFormat = 0;
    uint8_t requestMipmaps = 0;
    Image* image = nullptr;
    void* wideBuffer = nullptr;
};

template<class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    TRANSFER(value);
    TRANSFER(text);
    transfer.Align();
}

template<class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    TRANSFER(texture);
}

template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    transfer.Align();
    TRANSFER(label);
    transfer.Align();
    TRANSFER(group);
    transfer.Align();
    TRANSFER(visibleIf);
    transfer.Align();
    TRANSFER(type);
    TRANSFER(value);
    TRANSFER(internalType);
    TRANSFER(internalIndex);
    TRANSFER(internalIdentifier);
    TRANSFER(componentLabels);
    TRANSFER(minimum);
    TRANSFER(maximum);
    TRANSFER(step);
    TRANSFER(flags);
    TRANSFER(alteredTexturesUID);
    TRANSFER(enumValues);
    // Every read leaves the input uncached and pending, so the next generation hands it over.
    if (transfer.IsReading())
        flags = (flags & ~uint32_t(kInputCached)) | kInputPending;
}
