#pragma once
// The transfer contract. Every persistent class describes its serialized state once, in one
// member template
//
//     template<class TransferFunction> void Transfer(TransferFunction& transfer);
//
// that first calls its base class's Transfer and then names each of its own fields in a fixed
// order with TRANSFER (or transfer.Transfer(value, "m_Name", metaFlags)). Each back end
// (ProxyTransfer, StreamedBinaryRead<0/1>, StreamedBinaryWrite<0/1>, SafeBinaryRead,
// RemapPPtrTransfer, BlobWrite) instantiates the template and decides what "transfer" means.
//
// This header depends on nothing but the standard library, so class headers of any subsystem can
// write their Transfer templates against it; the back ends themselves live in this folder.

#include <cstddef>
#include <cstdint>

// Instruction flags of one transfer pass (32 bits). Bits not named here belong to other
// subsystems and pass through unchanged.
enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    kTransferFileData = 0x1,                     // PPtr fields hold (file id, path id) pairs
    kTransferSkipUnindexed = 0x20,               // ProxyTransfer: kMetaUnindexed fields get index -1
    kTransferPlayerData = 0x100,                 // set on every serialized file the reader opens
    kTransferSwapBytes = 0x200,                  // the stored data is big-endian
    kTransferSkipNonCriticalMetaFlags = 0x2000,  // ProxyTransfer::NeedNonCriticalMetaFlags is false
    kTransferMemoryCopy = 0x4000,                // copying an object's state through memory
    kTransferThreadedLoad = 0x800000,            // read by a loading thread
    kTransferBuiltinResources = 0x1000000        // built-in resources file
};

inline TransferInstructionFlags operator|(TransferInstructionFlags a, TransferInstructionFlags b)
{
    return static_cast<TransferInstructionFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
inline TransferInstructionFlags operator&(TransferInstructionFlags a, TransferInstructionFlags b)
{
    return static_cast<TransferInstructionFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
inline TransferInstructionFlags& operator|=(TransferInstructionFlags& a, TransferInstructionFlags b)
{
    return a = a | b;
}

// Per-field meta flags, given with each field and stored in type-tree nodes.
enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    kMetaHidden = 0x1,
    kMetaFollowReference = 0x40,
    kMetaUnindexed = 0x1000,
    kMetaAlignAfter = 0x4000,
    kMetaChildAligns = 0x8000
};

inline TransferMetaFlags operator|(TransferMetaFlags a, TransferMetaFlags b)
{
    return static_cast<TransferMetaFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
inline TransferMetaFlags operator&(TransferMetaFlags a, TransferMetaFlags b)
{
    return static_cast<TransferMetaFlags>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
inline TransferMetaFlags operator~(TransferMetaFlags a)
{
    return static_cast<TransferMetaFlags>(~static_cast<uint32_t>(a));
}
inline TransferMetaFlags& operator|=(TransferMetaFlags& a, TransferMetaFlags b) { return a = a | b; }
inline TransferMetaFlags& operator&=(TransferMetaFlags& a, TransferMetaFlags b) { return a = a & b; }

// Which of a serialized file's three resource images a TransferResourceImage call refers to.
enum ActiveResourceImage
{
    kResourceImageNotSupported = -1,
    kGPUDataResourceImage = 0,  // "resG"
    kResourceImage = 1,         // "res"
    kStreamingResourceImage = 2,  // "resS"
    kResourceImageCount = 3
};

// Target platform and sub-target of a writing pass. Word 1 holds a 31-bit sub-target in bits 0-30
// and a flag in bit 31.
struct BuildTargetSelection
{
    int32_t platform;
    uint32_t subTargetWord;

    BuildTargetSelection() : platform(-2), subTargetWord(0) {}
    BuildTargetSelection(int32_t platformValue, int32_t subTarget, bool flag = false)
        : platform(platformValue),
          subTargetWord((flag ? 0x80000000u : 0u) | (static_cast<uint32_t>(subTarget) & 0x7FFFFFFFu))
    {
    }
    static BuildTargetSelection NoTarget() { return BuildTargetSelection(-2, 0); }
    int32_t GetSubTarget() const { return static_cast<int32_t>(subTargetWord & 0x7FFFFFFFu); }
    bool GetFlag() const { return (subTargetWord & 0x80000000u) != 0; }
    bool operator==(const BuildTargetSelection& o) const
    {
        return platform == o.platform && subTargetWord == o.subTargetWord;
    }
    bool operator!=(const BuildTargetSelection& o) const { return !(*this == o); }
};

// Texture sub-target in bits 0-7, a mask of enabled graphics interfaces in bits 8-31.
struct MobileBuildSubTarget
{
    uint32_t word;
    MobileBuildSubTarget(uint32_t textureSubtarget, uint32_t interfaceMask)
        : word((interfaceMask << 8) ^ (textureSubtarget & 0xFFu))
    {
    }
    explicit MobileBuildSubTarget(int raw) : word(static_cast<uint32_t>(raw)) {}
    uint32_t GetGraphicsAPIMask() const { return word >> 8; }
    bool IsGraphicsAPIEnabled(int n) const { return ((GetGraphicsAPIMask() >> (n & 31)) & 1u) != 0; }
    uint32_t GetTextureSubtarget() const { return word & 0xFFu; }
};

// Passed through by writing passes; the player gives them no content.
struct BuildUsageTag {};
struct GlobalBuildData {};

// State shared by every back end. The queries give the answers a back end has unless it
// overrides them (each back end hides the ones it answers differently).
class TransferBase
{
public:
    TransferBase() : m_Flags(0), m_UserData(NULL), m_MemLabel(0) {}

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    // The memory label readers allocate under (a MemLabelIdentifier value).
    int GetMemoryLabel() const { return m_MemLabel; }
    void SetMemoryLabel(int label) { m_MemLabel = label; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsReadingPPtr() const { return false; }
    bool IsWritingPPtr() const { return false; }
    bool IsReadingBackwardsCompatible() const { return false; }
    bool ConvertEndianess() const { return false; }
    bool DidReadLastProperty() const { return false; }
    bool DidReadLastPPtrProperty() const { return false; }
    bool NeedsInstanceIDRemapping() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsBlobWrite() const { return false; }
    bool IsSerializingForGameRelease() const { return true; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    bool IsWritingGameReleaseData() const { return false; }
    bool AssetMetaDataOnly() const { return false; }
    bool IsBuildingResourceImage() const { return false; }
    bool IsBuildingTargetPlatform(int) const { return false; }
    bool IsSerializingDebugProperties() const { return false; }
    bool IsSerializingForInspector() const { return false; }
    bool NeedNonCriticalMetaFlags() const { return false; }
    BuildTargetSelection GetBuildingTarget() const { return BuildTargetSelection::NoTarget(); }
    int GetBuildingTargetPlatform() const { return -2; }

    void SetVersion(int) {}
    void AddMetaFlag(TransferMetaFlags) {}
    void BeginMetaGroup(const char*) {}
    void EndMetaGroup() {}
    void Align() {}

protected:
    uint32_t m_Flags;
    void* m_UserData;
    int m_MemLabel;
};

// Back ends, for class headers that declare their redirect entry points.
class ProxyTransfer;
class SafeBinaryRead;
class RemapPPtrTransfer;
class BlobWrite;
template<bool kSwap> class StreamedBinaryRead;
template<bool kSwap> class StreamedBinaryWrite;

// How a value kind is transferred. The primary template serves classes with a Transfer member
// and a static GetTypeString(); basic values, strings, containers and shared value types have
// their own specialisations (SerializeTraits.h).
template<class T>
struct SerializeTraits
{
    static const char* GetTypeString(const void* = NULL) { return T::GetTypeString(); }
    // The value is a fixed-size block with the same layout in memory and in the stream.
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// Field helpers for Transfer functions.
#define TRANSFER(x) transfer.Transfer(x, #x)
#define TRANSFER_WITH_FLAGS(x, metaFlags) transfer.Transfer(x, #x, metaFlags)
#define TRANSFER_SIMPLE(x) transfer.Transfer(x, #x)

// A plain (non-Object) serializable structure: its type name and its Transfer template.
#define DECLARE_SERIALIZE(typeName)                                            \
    static const char* GetTypeString() { return #typeName; }                   \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

// An Object class: the Transfer template and the seven redirect entry points of the back ends.
// The class header also provides `static const char* GetTypeString()` (its registered class name).
#define DECLARE_OBJECT_SERIALIZE()                                             \
    template<class TransferFunction> void Transfer(TransferFunction& transfer); \
    void VirtualRedirectTransfer(StreamedBinaryWrite<true>& transfer) override;  \
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;             \
    void VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer) override;   \
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;              \
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;          \
    void VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer) override;  \
    void VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer) override;

// The seven entry points of a class, in a source file that includes "Serialization/TransferAll.h":
// each runs the class's Transfer for its back end with the object as root field "Base"; the
// big-endian writer's entry is empty in every class of the player.
#define IMPLEMENT_OBJECT_SERIALIZE(klass)                                                                  \
    void klass::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}                                     \
    void klass::VirtualRedirectTransfer(SafeBinaryRead& transfer) { transfer.TransferRoot(*this); }        \
    void klass::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer) { transfer.TransferRoot(*this); } \
    void klass::VirtualRedirectTransfer(ProxyTransfer& transfer) { transfer.TransferRoot(*this); }         \
    void klass::VirtualRedirectTransfer(RemapPPtrTransfer& transfer) { transfer.TransferRoot(*this); }     \
    void klass::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer) { transfer.TransferRoot(*this); } \
    void klass::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer) { transfer.TransferRoot(*this); }

// Explicit instantiation of a class's Transfer template for every back end.
#define INSTANTIATE_TEMPLATE_TRANSFER(klass)                                    \
    template void klass::Transfer(ProxyTransfer&);                              \
    template void klass::Transfer(SafeBinaryRead&);                             \
    template void klass::Transfer(RemapPPtrTransfer&);                          \
    template void klass::Transfer(BlobWrite&);                                  \
    template void klass::Transfer(StreamedBinaryRead<false>&);                  \
    template void klass::Transfer(StreamedBinaryRead<true>&);                   \
    template void klass::Transfer(StreamedBinaryWrite<false>&);                 \
    template void klass::Transfer(StreamedBinaryWrite<true>&);
