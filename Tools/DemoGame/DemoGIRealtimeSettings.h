#pragma once
// The real-time GI test game's numbers, shared by the demo tool that writes the game and its
// end-to-end test (whose independent model solves the same GI data and draws the expected picture).
//
// One scene: an orthographic camera at (0, 0, -10) looking along +z at a wall that fills the view
// (x -2..2, y -1.5..1.5 in the z = 0 plane, facing the camera), a floor under it (y = -1.5,
// z -4..0, facing up, seen edge-on) and a small emissive panel on the left of the floor (x = -1.95,
// facing +x). The floor is a flat terrain (its GI quad drawn by the meta pass with the terrain's
// base-map material, which reads the base map of its one texture layer). The three make one
// real-time GI system of 32 x 24 output texels in a 32 x 32 atlas:
// the wall's texels at (0, 0, 16, 12), the floor's at (18, 0, 14, 12), the panel's at (0, 14, 8, 8).
// The rectangles keep two texels apart, on even texels: the albedo and emission images are half the
// output's size (a rectangle on odd texels would half cover its edge texels there), and the meta
// pass draws each quad's edges as lines too, which may light the texel beyond a rectangle's border;
// without the gap that is the neighbour's edge texel, where its edge clusters read their albedo.
// A real-time directional light turned 50 degrees down about x lights the floor and the wall; the
// sky is a three-colour ambient. The wall is drawn with its albedo times the real-time lightmap
// (the indirect light only), so the picture shows what the solver bounces; a probe-lit sphere stands
// in front of it.

#include <cmath>
#include <cstdint>
#include <vector>

namespace demorealtimegi
{
const int kPictureWidth = 320;
const int kPictureHeight = 240;
const float kOrthographicSize = 1.5f;
const float kCameraZ = -10.0f;

const int kOutputWidth = 32;
const int kOutputHeight = 24;
const int kAtlasSize = 32;

// The system's quads: origin, the two edges (the first is the lightmap's u, the second its v),
// the cluster grid, the output rectangle (x, y, w, h) and the material's bytes (albedo; emission
// as RGBM: rgb x a / 255 x 97).
struct GIQuad
{
    const char* name;
    float origin[3];
    float edgeU[3];
    float edgeV[3];
    int clustersU, clustersV;
    int rect[4];
    uint8_t albedo[3];
    uint8_t emission[4];
};
const GIQuad kQuads[3] = {
    {"Wall", {2.0f, -1.5f, 0.0f}, {-4.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, 8, 6, {0, 0, 16, 12}, {204, 204, 204}, {0, 0, 0, 0}},
    {"Floor", {-2.0f, -1.5f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -4.0f}, 8, 6, {18, 0, 14, 12}, {77, 179, 77}, {0, 0, 0, 0}},
    {"Panel", {-1.95f, -1.5f, -0.5f}, {0.0f, 0.0f, -1.5f}, {0.0f, 1.0f, 0.0f}, 2, 2, {0, 14, 8, 8}, {26, 26, 26}, {255, 153, 51, 5}},
};
const float kEmissionRange = 97.0f;

// The floor terrain: flat, 33 x 33 samples over 4 x 4 units from (-2, -1.5, -4), so its lightmap u
// runs along +x like the floor quad's first edge and its v along +z, against the quad's second
// edge: its scale-offset in the system turns v over. One texture layer at full weight; the base
// map weighs a layer's bytes by 255 / 256, truncated, one less per channel here, so the layer is
// the floor's albedo plus one.
const int kFloorQuad = 1;
const int kTerrainResolution = 33;
const float kTerrainPosition[3] = {-2.0f, -1.5f, -4.0f};
const float kTerrainSize[3] = {4.0f, 1.0f, 4.0f};
const int kTerrainTextureSide = 4;
const int kTerrainMapSide = 16;

// The light: white, then recoloured by the script. Its forward is (0, -sin 50, cos 50).
const float kLightAngleX = 50.0f;
const float kLightColor[3] = {1.0f, 1.0f, 1.0f};
const float kRecolouredLightColor[3] = {1.0f, 0.25f, 0.125f};
const float kLightIntensity = 1.0f;
const float kBounceIntensity = 1.0f;
// The three-colour ambient (gamma space, whole 255ths), intensity 1.
const float kAmbientSky[3] = {51 / 255.0f, 77 / 255.0f, 128 / 255.0f};
const float kAmbientEquator[3] = {51 / 255.0f, 51 / 255.0f, 51 / 255.0f};
const float kAmbientGround[3] = {26 / 255.0f, 26 / 255.0f, 26 / 255.0f};

// A white sphere in front of the wall, lit by four real-time light probes around it only (its
// renderer is in no GI system): the solver's probe output reaches the scene's LightProbes, which
// interpolate it at the sphere's centre. The probes make one tetrahedron holding the centre; their
// probe set is solved from the system's clusters and the sky.
const float kSphereCentre[3] = {0.9f, 0.3f, -1.0f};
const float kSphereRadius = 0.5f;
const uint8_t kSphereAlbedo[3] = {255, 255, 255};
const float kProbePositions[4][3] = {{0.9f, 1.2f, -1.0f}, {0.1f, -0.3f, -0.5f}, {1.7f, -0.3f, -0.5f}, {0.9f, -0.3f, -1.8f}};

// The sphere's mesh: rings from the bottom pole to the top, segments around (the seam's vertices
// twice), radius kSphereRadius about the origin; both the tool and the plain GL reference draw it.
inline void SphereMesh(std::vector<float>& positions, std::vector<float>& normals, std::vector<uint16_t>& indices)
{
    const int rings = 16, segments = 32;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= segments; ++j)
        {
            const double polar = pi * i / rings, around = 2.0 * pi * j / segments;
            const float n[3] = {float(std::sin(polar) * std::cos(around)), float(-std::cos(polar)), float(std::sin(polar) * std::sin(around))};
            for (int k = 0; k < 3; ++k)
            {
                positions.push_back(n[k] * kSphereRadius);
                normals.push_back(n[k]);
            }
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
        {
            const uint16_t a = uint16_t(i * (segments + 1) + j), b = uint16_t(a + 1), c = uint16_t(a + segments + 1), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, d, a, d, b});
        }
}

// The script: the first shot after frame 3, the recolour at frame kRecolourFrame, the second shot
// two frames later, the debug overlay's cycle mode from frame kDebugFrame, its shot, then quit.
const int kRecolourFrame = 4;
const int kDebugFrame = 8;
}  // namespace demorealtimegi
