/*
 * Builds the fixtures of the procedural tests in memory and moves objects to and from bytes.
 * BricksPackage makes the package, MakeArchive wraps it in an archive, and MakeMaterial ties
 * inputs and output textures to it through the identifiers in the enum, so package, inputs and
 * outputs must agree on those numbers. ProceduralSystemTest sets up devices, log, system and
 * archive in that order, keeps the materials its tests make, and takes everything down after
 * waiting for the running work. The byte helpers need none of this and work on single objects.
 */
#pragma once
// What the procedural tests share: the Python writer of the stored forms, the streamed, swapped
// and safe readers over objects, a log record, and the kit package of the test graphs.

#include "Foundation/Log/Log.h"
#include "Foundation/Tests/LogLineRecord.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace proceduraltest
{
// Runs a script of Tests/Data with Debian's python3; its standard output.
inline std::string RunScript(const std::string& script, const std::string& arguments)
{
    // The arguments go to the shell as they are, so quoting is up to the caller.
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_PROCEDURAL_TEST_DATA + "/" + script + " " + arguments;
    std::string out;
    // A failed start gives an empty string, and the script's exit status is not looked at, so
    // callers have to judge the run by its output.
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Reads two digits at a time and drops an odd last character, such as the newline after printed
// output: "0aff" and a newline give 0x0a and 0xff. A pair without hex digits makes std::stoi
// throw.
inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Writes two lower-case digits for a byte, the high half first, so 0xa3 becomes "a3" and FromHex
// can turn the text back.
inline std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes)
    {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

template<class Writer>
std::vector<uint8_t> WriteObject(Object& object)
{
    return storedobject::WriteToVector<Writer>(object);
}

// Returns the reader's count, which callers compare with data.size() to see that the whole object
// was consumed.
template<class Reader>
size_t ReadObject(Object& object, const std::vector<uint8_t>& data)
{
    return storedobject::ReadFromVector<Reader>(object, data);
}

// The tree must describe the layout of the data, which may differ from what the object's class
// writes today.
inline void SafeRead(Object& object, const TypeTree& tree, const std::vector<uint8_t>& data)
{
    storedobject::ReadFromVectorWithTree(object, tree, data);
}

// Writes a plain structure with its own type tree and reads it into an object through the safe
// reader, as a file of another layout is read.
template<class Stored>
void SafeReadFrom(Stored& stored, Object& target)
{
    // Tree and bytes both come from the Transfer method of the same structure, so they agree on
    // the fields and their order.
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter out(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    writer.Transfer(stored, "Base");
    // Has to come before the bytes are copied out, since the cached writer may still hold data
    // until it is finished.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    SafeRead(target, tree, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

inline int CountLogged(const std::string& text) { return CountLogLines(text); }

// Destroys an object when the scope ends.
template<class T>
struct Scoped
{
    // Takes over the object, and null is allowed. Do not copy a Scoped: both copies would destroy
    // the same object.
    explicit Scoped(T* object) : object(object) {}
    ~Scoped()
    {
        if (object)
            DestroySingleObject(object);
    }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    T* get() const { return object; }
    T* object;
};
}  // namespace proceduraltest

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Tests/RecordingGfxDevice.h"
#include "Platform/ProceduralTextureKit/ProceduralPackageFormat.h"
#include "Procedural/ProceduralMaterial.h"
#include "Procedural/ProceduralTexture.h"
#include "Procedural/SubstanceArchive.h"
#include "Procedural/SubstancePacking.h"
#include "Procedural/SubstanceSystem.h"

namespace proceduraltest
{
// Package identifiers of the test graph "Bricks": inputs, then outputs.
enum
{
    // MakeOutput puts an output's number into the upper half of its 64-bit UID, while the altered
    // lists of the inputs hold the plain number.
    kSizeID = 1,
    kSeedID = 2,
    kTintID = 3,
    kScaleID = 4,
    kPictureID = 5,
    kDiffuseID = 10,
    kHeightID = 11,
    kNormalID = 12,
    kPictureOutputID = 13,
    kOtherGraphOutputID = 30
};

// "Bricks": a gradient from the tint to white blended with noise (diffuse), the noise (height), its
// normal map, and a copy of an image input; "Plain": a red colour in the same package.
inline std::vector<uint8_t> BricksPackage()
{
    typedef proceduralkit::PackageBuilder B;
    B builder;
    proceduralkit::Graph& g = builder.AddGraph("Bricks");
    B::AddInput(g, kSizeID, kSubstanceInputInteger2, "$outputsize", 5, 5);
    B::AddInput(g, kSeedID, kSubstanceInputInteger, "$randomseed", 0);
    B::AddInput(g, kTintID, kSubstanceInputFloat4, "tint", 0.2f, 0.4f, 0.8f, 1.0f);
    B::AddInput(g, kScaleID, kSubstanceInputFloat, "scale", 4);
    B::AddInput(g, kPictureID, kSubstanceInputImage, "picture");
    // The add calls return the numbers by which later nodes and outputs refer to a node, so a node
    // must be added before it is used.
    const uint32_t gradient = B::AddNode(g, kSubstanceNodeGradient, {B::FromInput(kTintID), B::Constant(1, 1, 1, 1), B::Constant(0)});
    // The noise feeds the blend, the height output and the normal map. That is why "scale" lists
    // diffuse, height and normal as altered in MakeMaterial, while "tint", which reaches only the
    // gradient, lists diffuse alone.
    const uint32_t noise = B::AddNode(g, kSubstanceNodeNoise, {B::FromInput(kScaleID)});
    const uint32_t blend = B::AddNode(g, kSubstanceNodeBlend, {B::FromNode(gradient), B::Constant(0, 0, 0, 1), B::FromNode(noise)});
    const uint32_t normal = B::AddNode(g, kSubstanceNodeNormal, {B::FromNode(noise), B::Constant(4)});
    const uint32_t picture = B::AddNode(g, kSubstanceNodeImage, {B::FromInput(kPictureID)});
    B::AddOutput(g, kDiffuseID, blend, "diffuse");
    B::AddOutput(g, kHeightID, noise, "height");
    B::AddOutput(g, kNormalID, normal, "normal");
    B::AddOutput(g, kPictureOutputID, picture, "picture");
    // The first graph is complete by now and g is not used again, so it does not matter whether
    // adding a graph moves the earlier one.
    proceduralkit::Graph& plain = builder.AddGraph("Plain");
    B::AddInput(plain, 20, kSubstanceInputInteger2, "$outputsize", 2, 2);
    B::AddOutput(plain, kOtherGraphOutputID, B::AddNode(plain, kSubstanceNodeColor, {B::Constant(1, 0, 0, 1)}), "red");
    return builder.Write();
}

inline SubstanceArchive* MakeArchive(const std::vector<uint8_t>& package)
{
    SubstanceArchive* archive = NewObject<SubstanceArchive>();
    archive->SetName("BricksArchive");
    // The content is filled before AwakeFromLoad, as it would be for an archive that came from
    // disk.
    archive->GetContent()->GetPackageData().assign(package.begin(), package.end());
    archive->AwakeFromLoad(kDidLoadFromDisk);
    return archive;
}

// Limits, step and flags keep the defaults of SubstanceInput; callers that need others set them on
// the returned copy.
inline SubstanceInput MakeInput(const char* name, int internalType, uint32_t identifier, uint32_t index,
                                std::initializer_list<uint32_t> altered, float x = 0, float y = 0, float z = 0, float w = 0)
{
    SubstanceInput input;
    input.name = name;
    input.label = QorvaStr(name) + " label";
    input.internalType = internalType;
    // Images get 8, internal type 4 and those from 8 up get 2, and the rest get 1; internal type
    // 3, for example, gives 1. The image test comes first and so wins over the range test.
    input.type = internalType == kSubstanceInputImage ? 8 : (internalType == 4 || internalType >= 8 ? 2 : 1);
    input.internalIdentifier = identifier;
    input.internalIndex = index;
    input.alteredTexturesUID = std::set<uint32_t>(altered);
    input.value.scalar[0] = x;
    input.value.scalar[1] = y;
    input.value.scalar[2] = z;
    input.value.scalar[3] = w;
    return input;
}

// One output texture of a material: its package identifier, "Format" (1 RAW, 0 DXT5), mips, usage.
inline ProceduralTexture* MakeOutput(const char* name, uint32_t identifier, int format, int mipmaps, int usageMode = 0)
{
    ProceduralTexture* texture = NewObject<ProceduralTexture>();
    texture->SetName(name);
    ProceduralTextureOutputRecord& record = texture->GetRecord();
    // The identifier fills the upper 32 bits and the lower half stays zero: diffuse, 10, becomes
    // 0xA00000000.
    record.substanceTextureUID = uint64_t(identifier) << 32;
    record.format = format;
    record.mipmaps = mipmaps;
    record.type = int(identifier);
    record.alphaSourceIsGrayscale = false;  // the output's own alpha
    texture->SetUsageMode(usageMode);
    texture->AwakeFromLoad(kDidLoadFromDisk);
    return texture;
}

// The order of the fields matters, because specs are written as plain lists: {"diffuse",
// kDiffuseID, 1, 1, 0} is name, identifier, format, mipmaps and usage. The name is not copied
// here, so it must outlive the spec.
struct OutputSpec
{
    const char* name;
    uint32_t identifier;
    int format;
    int mipmaps;
    int usageMode;
};

// A "Bricks" material with the given outputs (diffuse RAW without mips by default), its inputs as
// the package has them, and the loading behaviour; awakened (and so queued when it generates at load).
inline ProceduralMaterial* MakeMaterial(SubstanceArchive* archive, const char* name, uint32_t flags = 0,
                                        int behavior = kProceduralLoadNothing,
                                        std::vector<OutputSpec> outputs = {{"diffuse", kDiffuseID, 1, 1, 0}},
                                        const char* prototype = "Bricks")
{
    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    material->SetName(name);
    material->SetSubstancePackage(archive);
    material->SetPrototypeName(prototype);
    material->SetFlags(flags);
    material->SetLoadingBehavior(behavior);
    std::vector<SubstanceInput>& inputs = material->GetInputs();
    // Compared as a string, not as a pointer. Any other prototype name gets the single input of
    // "Plain".
    if (std::string(prototype) == "Bricks")
    {
        // The index arguments 0 to 4 follow the order in which BricksPackage adds its inputs;
        // reordering one side means reordering the other.
        inputs.push_back(MakeInput("$outputsize", kSubstanceInputInteger2, kSizeID, 0, {kDiffuseID, kHeightID, kNormalID, kPictureOutputID}, 5, 5));
        inputs.push_back(MakeInput("$randomseed", kSubstanceInputInteger, kSeedID, 1, {kDiffuseID, kHeightID, kNormalID}, 0));
        inputs.push_back(MakeInput("tint", kSubstanceInputFloat4, kTintID, 2, {kDiffuseID}, 0.2f, 0.4f, 0.8f, 1.0f));
        inputs.push_back(MakeInput("scale", kSubstanceInputFloat, kScaleID, 3, {kDiffuseID, kHeightID, kNormalID}, 4));
        inputs.push_back(MakeInput("picture", kSubstanceInputImage, kPictureID, 4, {kPictureOutputID}));
    }
    else
        inputs.push_back(MakeInput("$outputsize", kSubstanceInputInteger2, 20, 0, {kOtherGraphOutputID}, 2, 2));
    for (const OutputSpec& output : outputs)
        material->GetTextures().push_back(PPtr<ProceduralTexture>(MakeOutput(output.name, output.identifier, output.format, output.mipmaps, output.usageMode)));
    // Comes last because awakening can queue the material at once, and by then its inputs and
    // textures must be in place.
    material->AwakeFromLoad(kDidLoadFromDisk);
    return material;
}

// Destroys a material with its outputs.
inline void DestroyMaterial(ProceduralMaterial* material)
{
    // The pointers are gathered first, since the list belongs to the material and is gone once it
    // is destroyed. References that resolve to null are skipped. The archive is left alone because
    // several materials may share it.
    std::vector<Object*> textures;
    for (PPtr<ProceduralTexture>& texture : material->GetTextures())
        if (ProceduralTexture* t = texture.Dereference())
            textures.push_back(t);
    DestroySingleObject(material);
    for (Object* texture : textures)
        DestroySingleObject(texture);
}

// The processing system with a recording device, for one test.
class ProceduralSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The one recording device takes all three roles before the system is created, so it is in
        // place for whatever the system does with a device.
        SetMainGfxDevice(&device);
        SetRealGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        // Started before the system and the archive exist, so anything they log comes after the
        // start of the record.
        StartLog();
        CreateSubstanceSystem();
        archive = MakeArchive(BricksPackage());
    }
    void TearDown() override
    {
        // Queued work may still use the materials and the archive, so it has to end before they
        // are destroyed.
        GetSubstanceSystem()->WaitForAll();
        for (ProceduralMaterial* material : materials)
            DestroyMaterial(material);
        // Follows the materials, which refer to it, and precedes the end of the system.
        DestroySingleObject(archive);
        DestroySubstanceSystem();
        // The device is a member of the fixture and dies with it, so none of the three pointers
        // may be left set for the next test.
        SetGfxDeviceForCurrentThread(nullptr);
        SetRealGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    ProceduralMaterial* Make(const char* name, uint32_t flags = 0, int behavior = kProceduralLoadNothing,
                             std::vector<OutputSpec> outputs = {{"diffuse", kDiffuseID, 1, 1, 0}}, const char* prototype = "Bricks")
    {
        // TearDown destroys what is listed here, so a test must not destroy such a material
        // itself. The returned pointer stays good when the vector grows, as only pointers are
        // moved.
        materials.push_back(MakeMaterial(archive, name, flags, behavior, outputs, prototype));
        return materials.back();
    }
    // Usable only between SetUp and TearDown, while the system exists.
    SubstanceSystem& System() { return *GetSubstanceSystem(); }

    RecordingGfxDevice device;
    SubstanceArchive* archive = nullptr;
    std::vector<ProceduralMaterial*> materials;
};
}  // namespace proceduraltest
