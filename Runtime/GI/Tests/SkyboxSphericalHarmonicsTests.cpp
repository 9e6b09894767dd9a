// The sky's projection into the ambient probe against an independent numpy projection
// (Data/sky_probe.py): a white sky gives 1 in each channel's constant term and nothing else, with
// the 8-bit and the float read-back; six faces of the gradient sky, quantised to bytes by the
// script, give the script's 27 coefficients in both forms.
#include "GI/SkyboxSphericalHarmonics.h"

#include "GfxDevice/Formats/Image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Adds the six faces, each given as n x n ARGB bytes, in the 8-bit form or converted to floats.
SphericalHarmonicsL2 ProjectFaces(const std::vector<std::vector<uint8_t> >& faces, int n, bool asFloat)
{
    SphericalHarmonicsL2 probe;
    for (int f = 0; f < 6; ++f)
    {
        const gi::SkyFace& face = gi::GetSkyFace(f);
        if (asFloat)
        {
            std::vector<float> texels(faces[f].size());
            for (size_t i = 0; i < texels.size(); ++i)
                texels[i] = faces[f][i] / 255.0f;
            ImageReference image(n, n, n * 16, kTexFormatARGBFloat, texels.data());
            gi::ProjectFaceToSphericalHarmonics(image, face.r0, face.r1, -face.r2, 1.0f, 1.0f, false, probe);
        }
        else
        {
            std::vector<uint8_t> bytes = faces[f];
            ImageReference image(n, n, n * 4, kTexFormatARGB32, bytes.data());
            gi::ProjectFaceToSphericalHarmonics(image, face.r0, face.r1, -face.r2, 1.0f / 255.0f, 1.0f, false, probe);
        }
    }
    return probe;
}

std::string TempPath(const char* name) { return std::string(testing::TempDir()) + name + std::to_string(getpid()); }
}  // namespace

TEST(SkyProbe, AWhiteSkyGivesOneInEachConstantTermWithBothReadBacks)
{
    const int n = 32;
    std::vector<std::vector<uint8_t> > faces(6, std::vector<uint8_t>(size_t(n) * n * 4, 255));
    for (const bool asFloat : {false, true})
    {
        const SphericalHarmonicsL2 probe = ProjectFaces(faces, n, asFloat);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(1.0f, probe.Get(k, 0), 1e-5f) << asFloat;
            for (int b = 1; b < 9; ++b)
                EXPECT_NEAR(0.0f, probe.Get(k, b), 1e-4f) << asFloat << " " << k << " " << b;
        }
    }
}

TEST(SkyProbe, TheGradientSkysFacesGiveTheIndependentProjection)
{
    const std::string path = TempPath("sky_faces_");
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_GI_TEST_DATA + "/sky_probe.py faces 0.3,0.5,0.8 0.8,0.8,0.8 0.3,0.3,0.3 32 '" +
                                path + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    std::ifstream in(path, std::ios::binary);
    int32_t header[2] = {};
    in.read(reinterpret_cast<char*>(header), sizeof(header));
    ASSERT_EQ(6, header[0]);
    const int n = header[1];
    ASSERT_EQ(32, n);
    std::vector<std::vector<uint8_t> > faces(6, std::vector<uint8_t>(size_t(n) * n * 4));
    for (auto& face : faces)
        in.read(reinterpret_cast<char*>(face.data()), std::streamsize(face.size()));
    float expected[27];
    in.read(reinterpret_cast<char*>(expected), sizeof(expected));
    ASSERT_TRUE(in.good());
    std::remove(path.c_str());
    for (const bool asFloat : {false, true})
    {
        const SphericalHarmonicsL2 probe = ProjectFaces(faces, n, asFloat);
        for (int i = 0; i < 27; ++i)
            EXPECT_NEAR(expected[i], probe.sh[i], 2e-5f) << "coefficient " << i << (asFloat ? " float" : " 8-bit");
    }
    // The sky is brighter above than below in green and blue: the y terms are not zero.
    EXPECT_GT(std::abs(expected[9 + 1]), 0.01f);
}

TEST(SkyProbe, AFaceIsAddedToTheProbeAndASixthOfTheSphereOnItsOwn)
{
    const int n = 16;
    std::vector<uint8_t> bytes(size_t(n) * n * 4, 255);
    ImageReference image(n, n, n * 4, kTexFormatARGB32, bytes.data());
    SphericalHarmonicsL2 probe;
    probe.sh[0] = 2.0f;
    const gi::SkyFace& face = gi::GetSkyFace(4);
    gi::ProjectFaceToSphericalHarmonics(image, face.r0, face.r1, -face.r2, 1.0f / 255.0f, 1.0f, false, probe);
    EXPECT_NEAR(2.0f + 1.0f / 6.0f, probe.sh[0], 1e-5f);
    // Looking along +z: the z term of a white face is positive (Y2 = 0.4886 z).
    EXPECT_GT(probe.sh[2], 0.01f);
    // Images of other formats are not projected.
    ImageReference other(n, n, n * 4, kTexFormatRGBA32, bytes.data());
    SphericalHarmonicsL2 untouched;
    gi::ProjectFaceToSphericalHarmonics(other, face.r0, face.r1, -face.r2, 1.0f / 255.0f, 1.0f, false, untouched);
    EXPECT_EQ(0.0f, untouched.sh[0]);
}

TEST(SkyProbe, TheFactorsAndTheFaceTable)
{
    const float* f = gi::GetSkyProbeFactors();
    const float expected[9] = {0.2820948f, -0.3257350f, 0.3257350f, -0.3257350f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f};
    for (int b = 0; b < 9; ++b)
        EXPECT_NEAR(expected[b], f[b], 1e-6f) << b;
    const int passes[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(passes[face], gi::GetSkyFace(face).skyboxPass);
}
