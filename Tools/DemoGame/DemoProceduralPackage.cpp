// The procedural test game's package, shared by the tool and its end-to-end test.
#include "DemoProcedural.h"

#include "Platform/ProceduralTextureKit/ProceduralPackageFormat.h"
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"

namespace demoprocedural
{
// Inputs are wired by the identifier passed to AddInput, so FromInput(3) is the tint and
// FromInput(4) the scale. Nodes are wired by the value AddNode returned, so a node has to be added
// before the ones that read it.
std::vector<uint8_t> MakePackage()
{
    typedef proceduralkit::PackageBuilder B;
    B builder;
    proceduralkit::Graph& g = builder.AddGraph("Bricks");
    B::AddInput(g, 1, kSubstanceInputInteger2, "$outputsize", 6, 6);
    B::AddInput(g, 2, kSubstanceInputInteger, "$randomseed", float(kSeed));
    B::AddInput(g, 3, kSubstanceInputFloat4, "tint", kStoredTint[0], kStoredTint[1], kStoredTint[2], kStoredTint[3]);
    B::AddInput(g, 4, kSubstanceInputFloat, "scale", kNoiseScale);
    const uint32_t gradient = B::AddNode(g, kSubstanceNodeGradient, {B::FromInput(3), B::Constant(1, 1, 1, 1), B::Constant(1)});
    const uint32_t noise = B::AddNode(g, kSubstanceNodeNoise, {B::FromInput(4)});
    // The one noise node feeds both this blend and the normal node, so changing it or the scale
    // input affects both outputs.
    const uint32_t blend = B::AddNode(g, kSubstanceNodeBlend, {B::FromNode(gradient), B::Constant(0, 0, 0, 1), B::FromNode(noise)});
    const uint32_t normal = B::AddNode(g, kSubstanceNodeNormal, {B::FromNode(noise), B::Constant(3)});
    B::AddOutput(g, kDiffuseID, blend, "diffuse");
    B::AddOutput(g, kNormalID, normal, "normal");
    return builder.Write();
}
}  // namespace demoprocedural
