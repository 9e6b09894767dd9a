#pragma once
// The terrain test game's settings, shared by the demo tool that writes it and by the plain GL
// program that draws the same terrain without the engine: the height formula, the terrain's size,
// the two texture layers and their weight map, the camera, and the splat shader's GLSL.

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace demoterrain
{
const int kResolution = 129;  // height samples a side
const float kSize[3] = {64.0f, 10.0f, 64.0f};
const int kCaptureFramerate = 50;
const float kPictureWidth = 640;
const float kPictureHeight = 480;

// The height of sample (x, z) as a fraction of the terrain's height: a curved, tilted surface.
inline float HeightFraction(int x, int z)
{
    return 0.45f + 0.3f * std::sin(x * 0.08f) * std::cos(z * 0.06f) + 0.15f * (float(x) / (kResolution - 1)) -
           0.1f * (float(z) / (kResolution - 1)) * (float(z) / (kResolution - 1));
}

// The navigation game: a mesh of one flat quad at kNavQuadHeight over the terrain's samples 51..59
// (x and z 25.5..29.5), which the terrain stays below within the mesh's climb, and an agent
// walking across it from kNavStart to kNavEnd.
const float kNavQuad[4] = {25.5f, 29.5f, 25.5f, 29.5f};  // x0, x1, z0, z1
const float kNavQuadHeight = 8.2f;
const float kNavStart[3] = {26.0f, 8.2f, 26.0f};
const float kNavEnd[3] = {29.0f, 8.2f, 28.5f};

// The camera: behind the terrain's near edge, above it, pitched down (radians), looking along +z.
const float kCameraPosition[3] = {32.0f, 26.0f, -12.0f};
const float kCameraPitch = 0.62f;
const float kCameraFieldOfView = 60.0f;
const float kCameraNear = 0.3f;
const float kCameraFar = 300.0f;

// Layer textures (8 x 8, RGBA, point-sampled, repeating) tiled every kTileSize world units, and
// the weight map (16 x 16, clamped): layer 0 in red, layer 1 in green.
const int kLayerSide = 8;
const int kWeightSide = 16;
const float kTileSize = 8.0f;
inline void LayerTexel(int layer, int x, int y, uint8_t out[4])
{
    const bool on = layer == 0 ? ((x / 2 + y / 2) % 2 == 0) : (y % 4 < 2);
    const uint8_t a[2][3] = {{70, 150, 60}, {150, 110, 70}};
    const uint8_t b[2][3] = {{40, 100, 30}, {200, 170, 120}};
    for (int k = 0; k < 3; ++k)
        out[k] = on ? a[layer][k] : b[layer][k];
    out[3] = 255;
}
inline void WeightTexel(int x, int y, uint8_t out[4])
{
    const int w = (x * 255) / (kWeightSide - 1);
    out[0] = uint8_t(255 - w);
    out[1] = uint8_t(w);
    out[2] = 0;
    out[3] = uint8_t((y * 255) / (kWeightSide - 1));  // unused by the shader
}

// The base-map game ("--terrain-basemap"): every patch is far (base-map distance 0) and draws the
// pre-blended base map of kBaseMapSide squared texels, built by the player from the two layers and
// the weight map. Texel (u, v) of that map, written independently of the engine's fixed-point
// walk: each layer contributes its texel at (u * 8 / 16) mod 8 (the layer tiles 8 times over the
// map's 128 texels, sampled at texel centres) scaled by its weight at (u * 16 / 128), each
// channel floor(c * w / 256).
const int kBaseMapSide = 128;
inline void BaseMapTexel(int u, int v, uint8_t out[4])
{
    uint8_t weights[4];
    WeightTexel(u * kWeightSide / kBaseMapSide, v * kWeightSide / kBaseMapSide, weights);
    const int tiles = int(kSize[0] / kTileSize);
    const int lx = (u * tiles * kLayerSide / kBaseMapSide) % kLayerSide, ly = (v * tiles * kLayerSide / kBaseMapSide) % kLayerSide;
    int sum[4] = {0, 0, 0, 0};
    for (int layer = 0; layer < 2; ++layer)
    {
        uint8_t texel[4];
        LayerTexel(layer, lx, ly, texel);
        for (int k = 0; k < 4; ++k)
            sum[k] += texel[k] * weights[layer] / 256;
    }
    for (int k = 0; k < 4; ++k)
        out[k] = uint8_t(sum[k]);
}
const char* const kBaseMapVertexGLSL = R"(uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
void main()
{
    uv = in_TEXCOORD0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
)";
const char* const kBaseMapFragmentGLSL = R"(uniform sampler2D _MainTex;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, uv).rgb, 1.0); }
)";

// The splat pass: two layers blended by the weight map, shaded by height. The engine's program
// reads the built-in matrices and the layers' scale-offset; the plain program sets the same names.
const char* const kSplatVertexGLSL = R"(uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _Splat0_ST;
uniform vec4 _Splat1_ST;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 weightUV;
out vec2 uv0;
out vec2 uv1;
out float height;
void main()
{
    weightUV = in_TEXCOORD0;
    uv0 = in_TEXCOORD0 * _Splat0_ST.xy + _Splat0_ST.zw;
    uv1 = in_TEXCOORD0 * _Splat1_ST.xy + _Splat1_ST.zw;
    vec4 world = qorva_ObjectToWorld * in_POSITION0;
    height = world.y;
    gl_Position = qorva_MatrixVP * world;
}
)";
const char* const kSplatFragmentGLSL = R"(uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
in vec2 weightUV;
in vec2 uv0;
in vec2 uv1;
in float height;
out vec4 fragColor;
void main()
{
    vec4 weights = texture(_Control, weightUV);
    vec3 albedo = weights.r * texture(_Splat0, uv0).rgb + weights.g * texture(_Splat1, uv1).rgb;
    fragColor = vec4(albedo * (0.45 + 0.055 * height), 1.0);
}
)";
// Mesh trees near the camera: one prototype (a four-sided spire over a short trunk, in the tree's
// own space, its foot at the origin) placed on height samples (column, row) with their width and
// height scales. Trees end at the terrain's billboard distance (horizontal, from the camera).
const float kTreeBillboardDistance = 60.0f;
const float kTreeVertices[][3] = {
    {0.0f, 4.5f, 0.0f},                                                                   // 0 apex
    {-1.4f, 1.2f, -1.4f}, {1.4f, 1.2f, -1.4f}, {1.4f, 1.2f, 1.4f}, {-1.4f, 1.2f, 1.4f},   // 1-4 crown base
    {-0.3f, 0.0f, -0.3f}, {0.3f, 0.0f, -0.3f}, {0.3f, 0.0f, 0.3f}, {-0.3f, 0.0f, 0.3f},   // 5-8 trunk foot
    {-0.3f, 1.2f, -0.3f}, {0.3f, 1.2f, -0.3f}, {0.3f, 1.2f, 0.3f}, {-0.3f, 1.2f, 0.3f},   // 9-12 trunk top
};
const uint16_t kTreeIndices[] = {
    0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 3, 2, 1, 4, 3,                                 // crown
    5, 6, 10, 5, 10, 9, 6, 7, 11, 6, 11, 10, 7, 8, 12, 7, 12, 11, 8, 5, 9, 8, 9, 12,      // trunk
};
const int kTreeVertexCount = int(sizeof(kTreeVertices) / sizeof(kTreeVertices[0]));
const int kTreeIndexCount = int(sizeof(kTreeIndices) / sizeof(kTreeIndices[0]));
struct TreePlacement
{
    int column, row;
    float widthScale, heightScale;
};
const TreePlacement kTrees[] = {
    {30, 20, 1.0f, 1.0f}, {52, 34, 1.3f, 1.4f}, {72, 26, 0.8f, 1.1f}, {96, 40, 1.1f, 0.9f},
    {44, 58, 1.2f, 1.6f}, {84, 64, 1.0f, 1.2f}, {64, 46, 1.5f, 1.0f}, {110, 24, 0.9f, 1.3f},
};
const int kTreeCount = int(sizeof(kTrees) / sizeof(kTrees[0]));
// A tree's foot: the 16-bit sample the terrain stores at its place, as a fraction of the height.
inline int HeightSample(int x, int z);
inline float TreeFootFraction(int column, int row) { return float(double(HeightSample(column, row)) / 32766.0); }
const float kTreeColor[4] = {0.25f, 0.55f, 0.2f, 1.0f};

// The tree pass: the vertex scaled by the instance's scale and bent by the bend matrix (the
// identity without wind), tinted, shaded by its height in the tree.
const char* const kTreeVertexGLSL = R"(uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform mat4 _TerrainEngineBendTree;
uniform vec4 _TreeInstanceScale;
in vec4 in_POSITION0;
out float shade;
void main()
{
    vec4 local = _TerrainEngineBendTree * vec4(in_POSITION0.xyz * _TreeInstanceScale.xyz, 1.0);
    shade = 0.55 + 0.1 * in_POSITION0.y;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * local);
}
)";
const char* const kTreeFragmentGLSL = R"(uniform vec4 _Color;
uniform vec4 _TreeInstanceColor;
in float shade;
out vec4 fragColor;
void main()
{
    fragColor = vec4(_Color.rgb * _TreeInstanceColor.rgb * shade, 1.0);
}
)";
// The grass game ("--terrain-grass"): one detail layer of a textured grass quad drawn as waving
// grass meshes, on a detail grid of kDetailPatches^2 patches of kDetailSamples^2 cells, with
// kGrassCount objects in cell (x, z). Drawn everywhere (the detail distance is past the far plane).
const int kDetailPatches = 4;
const int kDetailSamples = 8;
const int kDetailResolution = kDetailPatches * kDetailSamples;
const float kDetailDistance = 250.0f;
const int kGrassSide = 8;
const float kGrassWidth[2] = {0.8f, 1.6f};   // min, max
const float kGrassHeight[2] = {0.9f, 2.2f};  // min, max
const float kGrassNoiseSpread = 0.2f;
const float kGrassHealthy[4] = {0.35f, 0.9f, 0.25f, 1.0f};
const float kGrassDry[4] = {0.85f, 0.75f, 0.2f, 1.0f};
const float kGrassCutoff = 0.375f;  // the detail materials' "_Cutoff"
inline int GrassCount(int x, int z)
{
    if (x < 6 || x >= 26 || z < 3 || z >= 22)
        return 0;
    return ((x * 7 + z * 3) % 5 == 0) ? 0 : 1 + (x + z) % 2;
}
// Blades: opaque where a column pattern says so, transparent elsewhere.
inline void GrassTexel(int x, int y, uint8_t out[4])
{
    const bool blade = (x % 3 != 2) && (y < 7 - (x % 3) * 2 || x % 3 == 0);
    out[0] = uint8_t(150 + 12 * y);
    out[1] = uint8_t(190 + 8 * y);
    out[2] = uint8_t(120 + 10 * x);
    out[3] = blade ? 255 : 0;
}
// A height sample as the terrain stores it (16 bits of 32766).
inline int HeightSample(int x, int z)
{
    long sample = long(std::floor(double(HeightFraction(x, z)) * 32766.0 + 0.5));
    return int(sample < 0 ? 0 : (sample > 32766 ? 32766 : sample));
}
// The physics game ("--terrain-physics"): its script raises a stepped pyramid on the terrain with
// SetHeights, a block of kHillSide x kHillSide samples from sample (kHillX, kHillZ), clear of the
// trees, its peak at the terrain's full height. Its heights are multiples of 1/64 (exact in single precision, and so is their 16-bit
// sample); the script (DemoTerrainHill.cs) writes the same formula.
const int kHillX = 92;
const int kHillZ = 66;
const int kHillSide = 25;
// The hill's top is flat: the rings within kHillTopRing of its centre share one height.
const int kHillTopRing = 2;
inline float HillFraction(int i, int j)
{
    int ring = std::abs(i - kHillSide / 2) > std::abs(j - kHillSide / 2) ? std::abs(i - kHillSide / 2) : std::abs(j - kHillSide / 2);
    ring = ring < kHillTopRing ? kHillTopRing : ring;
    return float(16 + 4 * (kHillSide / 2 - ring)) / 64.0f;
}
// The stored sample after the hill is raised (the formula's outside it).
inline int EditedHeightSample(int x, int z)
{
    if (x >= kHillX && x < kHillX + kHillSide && z >= kHillZ && z < kHillZ + kHillSide)
        return int(std::floor(HillFraction(x - kHillX, z - kHillZ) * 32766.0f + 0.5f));
    return HeightSample(x, z);
}
// Where the script samples the height (world x, z: inside a cell on the hill's slope).
const float kHillProbe[2] = {50.3f, 37.9f};
// The ball the terrain collider catches: dropped over the middle of the hill's flat top; the
// script logs where it is after kBallSteps and kBallSteps + 5 fixed steps (resting by then).
const float kBallRadius = 0.5f;
const float kBallStart[3] = {46.0f + 6.0f, 10.5f, 33.0f + 6.0f};
const int kBallSteps = 45;

// The detail pass: atlas texel times the vertex colour, cut out below "_Cutoff".
const char* const kDetailVertexGLSL = R"(uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
void main()
{
    uv = in_TEXCOORD0;
    tint = in_COLOR0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
)";
const char* const kDetailFragmentGLSL = R"(uniform sampler2D _MainTex;
uniform float _Cutoff;
in vec2 uv;
in vec4 tint;
out vec4 fragColor;
void main()
{
    vec4 texel = texture(_MainTex, uv);
    if (texel.a < _Cutoff)
        discard;
    fragColor = vec4(texel.rgb * tint.rgb, 1.0);
}
)";
// The billboard game ("--terrain-billboards"): trees beyond the billboard distance plus the
// cross-fade are billboards cut from the player's imposter atlas; here all but two of them.
const float kBillboardGameDistance = 24.0f;
const float kTreeCrossFade = 5.0f;  // the terrain's default cross-fade length
// The tree prototype as the terrain measures it from the mesh's box: height 4.5 (its foot at 0),
// width 1.9 x the farthest horizontal corner (1.4).
const float kTreePrototypeHeight = 4.5f;
const float kTreePrototypeWidth = 1.4f * 1.9f;
// The tree drawn into the imposter atlas (its "BillboardShader" form): unscaled, tinted, shaded.
const char* const kTreeImposterVertexGLSL = R"(uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
out float shade;
void main()
{
    shade = 0.55 + 0.1 * in_POSITION0.y;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
)";
const char* const kTreeImposterFragmentGLSL = R"(uniform vec4 _Color;
in float shade;
out vec4 fragColor;
void main() { fragColor = vec4(_Color.rgb * shade, 1.0); }
)";
// The billboards: each corner moved along the atlas camera's right and up axes by its offsets,
// the atlas image cut out where it is transparent.
const char* const kBillboardVertexGLSL = R"(uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 _TreeBillboardCameraRight;
uniform vec4 _TreeBillboardCameraUp;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
in vec2 in_TEXCOORD1;
out vec2 uv;
out vec4 tint;
void main()
{
    vec3 p = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + _TreeBillboardCameraUp.xyz * in_TEXCOORD1.y;
    uv = vec2(in_TEXCOORD0.x, in_TEXCOORD0.y > 0.0 ? 1.0 : 0.0);
    tint = in_COLOR0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * vec4(p, 1.0));
}
)";
const char* const kBillboardFragmentGLSL = R"(uniform sampler2D _MainTex;
in vec2 uv;
in vec4 tint;
out vec4 fragColor;
void main()
{
    vec4 texel = texture(_MainTex, uv);
    if (texel.a < 0.5)
        discard;
    fragColor = vec4(texel.rgb * tint.rgb, 1.0);
}
)";
// The SpeedTree game ("--terrain-speedtree"): the trees are a LOD-group prefab (the tree mesh in
// level 0 green, in level 1 blue, a billboard asset in level 2 red) whose Tree components name a
// SpeedTree wind asset that follows
// its directional zones at once (responses 0); a zone blows along -x with main strength 0.6, and
// a tree standing in the scene as a game object (at a height sample) names the same asset. The
// SpeedTree pass leans every vertex along the wind by its strength times 0.3 times its height;
// the billboard pass stands the asset's quad at the foot across x (the trees are not turned),
// scaled by the tree's width and height, and leans it the same way.
const float kSpeedTreeLODSize = 4.5f;
const int kSpeedTreeLevelCount = 3;
const float kSpeedTreeLODHeights[kSpeedTreeLevelCount] = {0.0486f, 0.0428f, 0.005f};
const float kSpeedTreeLODBias = 0.4f;  // the game's quality level ("Fast")
const float kSpeedTreeWindMain = 0.6f;
const float kSpeedTreeWindYawDegrees = -90.0f;  // the zone turned about y: forward is -x
const float kSpeedTreeWindDirection[3] = {-1.0f, 0.0f, 0.0f};
const float kSpeedTreeLOD1Color[4] = {0.2f, 0.35f, 0.6f, 1.0f};
const float kSpeedTreeBillboardColor[4] = {0.7f, 0.25f, 0.2f, 1.0f};
const float kSpeedTreeBillboardSize[3] = {2.5f, 5.0f, 0.0f};  // width, height, bottom
const int kStandingTree[2] = {44, 12};  // column, row
// The level the LOD system picks for a tree: its size (the group's size times the larger of its
// scales) over its distance from the camera times 2 tan(fov / 2), scaled by the LOD bias; level k
// above the k-th height, else none (-1). relative gets that screen share.
inline int SpeedTreeLevel(const TreePlacement& tree, float& relative);
const char* const kSpeedTreeVertexGLSL = R"(uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform float _WindEnabled;
uniform vec4 _ST_WindVector;
in vec4 in_POSITION0;
out float shade;
void main()
{
    vec3 p = in_POSITION0.xyz;
    p += _WindEnabled * _ST_WindVector.xyz * (_ST_WindVector.w * 0.3 * p.y);
    shade = 0.55 + 0.1 * in_POSITION0.y;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * vec4(p, 1.0));
}
)";
// The billboard level: the vertex carries the foot (or 0 under a placing matrix), the polygon
// corner and (width, height, rotation about y, wind value); the asset's size comes per draw.
const char* const kSpeedTreeBillboardVertexGLSL = R"(uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
uniform vec4 qorva_BillboardSize;
uniform float _WindEnabled;
uniform vec4 _ST_WindVector;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
in vec4 in_TEXCOORD1;
out float shade;
void main()
{
    vec3 foot = (qorva_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)).xyz;
    float width = length(qorva_ObjectToWorld[0].xyz) * in_TEXCOORD1.x;
    float height = length(qorva_ObjectToWorld[1].xyz) * in_TEXCOORD1.y;
    vec3 across = vec3(cos(in_TEXCOORD1.z), 0.0, -sin(in_TEXCOORD1.z));
    float up = (in_TEXCOORD0.y * qorva_BillboardSize.y + qorva_BillboardSize.z) * height;
    vec3 p = foot + across * ((in_TEXCOORD0.x - 0.5) * qorva_BillboardSize.x * width) + vec3(0.0, up, 0.0);
    p += _WindEnabled * _ST_WindVector.xyz * (_ST_WindVector.w * 0.3 * up);
    shade = 0.8;
    gl_Position = qorva_MatrixVP * vec4(p, 1.0);
}
)";
inline int SpeedTreeLevel(const TreePlacement& tree, float& relative)
{
    const double foot[3] = {double(tree.column) / double(kResolution - 1) * kSize[0], double(TreeFootFraction(tree.column, tree.row)) * kSize[1],
                            double(tree.row) / double(kResolution - 1) * kSize[2]};
    double d2 = 0;
    for (int k = 0; k < 3; ++k)
        d2 += (foot[k] - kCameraPosition[k]) * (foot[k] - kCameraPosition[k]);
    const double scale = tree.widthScale > tree.heightScale ? tree.widthScale : tree.heightScale;
    const double k = 2.0 * std::tan(double(kCameraFieldOfView) * 3.14159265358979323846 / 360.0);
    relative = float(kSpeedTreeLODSize * scale * kSpeedTreeLODBias / (std::sqrt(d2) * k));
    for (int level = 0; level < kSpeedTreeLevelCount; ++level)
        if (relative > kSpeedTreeLODHeights[level])
            return level;
    return -1;
}
}  // namespace demoterrain
