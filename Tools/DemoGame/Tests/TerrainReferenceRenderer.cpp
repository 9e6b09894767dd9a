// The terrain test game's picture drawn by plain OpenGL, without the engine.
//
//   terrain_reference_render <out.png> [--no-trees] [--basemap] [--grass <vertices>] [--billboards <mask.png>]
//                            [--speedtree [--calm]] [--hill]
//
// From DemoTerrainSettings.h alone it builds the 129 x 129 grid (each height quantised to the
// 16-bit sample the terrain stores, x and z spaced by size / 128, texture coordinates x / 128 and
// z / 128), two triangles a cell, the weight map and the two layer textures, the camera's
// view-projection (a perspective camera at its position, pitched about x), makes a GL 4.5 core
// context on Mesa's surfaceless EGL platform and draws the grid with the splat shader's GLSL into a
// black frame buffer with a depth buffer; then (unless --no-trees) the tree mesh at every placement,
// translated to the tree's foot on its height sample, scaled by its width and height scales, with
// the tree GLSL; then writes it as a PNG. With --basemap the grid is drawn with the base-map GLSL
// and a 128 x 128 base map made from the settings' closed form (bilinear, nearest mip, clamped).
// With --grass it then draws the grass triangles listed in the file (lines "v x y z u0 v0 u1 v1 r
// g b a tx ty" and "i <indices>", as the detail mesh model writes them) with the detail GLSL and
// the grass texture (bilinear, clamped), cut out below the detail materials' cutoff.
// With --hill the physics game's pyramid replaces the formula's samples where its script raised it.
// With --billboards the trees at or beyond the billboard game's fade end (horizontal distance from
// the camera) are not drawn; instead their billboard quads (the tree's width across the camera's
// right axis, its height up the camera's up axis, from its foot) are written white on black,
// widened by three pixels, to the mask picture.
// With --speedtree the trees are drawn with the SpeedTree GLSL instead: each in the colour of the
// level SpeedTreeLevel picks for it (none: not drawn), at its foot scaled by (width, height, width),
// leaned by the zone's wind (its direction and main strength; --calm: no wind), and the standing
// tree at its height sample, unscaled, in the first level's colour; trees at the billboard level
// are the billboard's quad (corners (0, 0) to (1, 1)) drawn with the billboard GLSL, placed by
// the foot and scaled by (width, height, width), unturned, leaned by the same wind.
#include "../DemoTerrainSettings.h"
#include "DemoPictures.h"
#include "ReferenceGLContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
int Fail(const char* what) { return referencegl::Fail("terrain_reference_render", what); }

struct Vertex
{
    float position[3];
    float uv[2];
};

// Column-major 4x4 products.
void Multiply(const double a[16], const double b[16], double out[16])
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

GLuint MakeTexture(int side, const std::vector<uint8_t>& rgba, bool repeat)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return texture;
}
}  // namespace

// A tree of the billboard game drawn as a billboard: at or beyond the fade end, horizontally.
static bool IsBillboard(const demoterrain::TreePlacement& tree)
{
    using namespace demoterrain;
    const float x = float(tree.column) / float(kResolution - 1) * kSize[0], z = float(tree.row) / float(kResolution - 1) * kSize[2];
    const float dx = x - kCameraPosition[0], dz = z - kCameraPosition[2];
    const float end = kBillboardGameDistance + kTreeCrossFade;
    return dx * dx + dz * dz >= end * end;
}

int main(int argc, char** argv)
{
    using namespace demoterrain;
    bool drawTrees = true, baseMap = false, speedTree = false, calm = false, hill = false;
    std::string grassFile, maskFile;
    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--no-trees")
            drawTrees = false;
        else if (option == "--basemap")
            baseMap = true;
        else if (option == "--speedtree")
            speedTree = true;
        else if (option == "--calm")
            calm = true;
        else if (option == "--hill")
            hill = true;
        else if (option == "--grass" && i + 1 < argc)
            grassFile = argv[++i];
        else if (option == "--billboards" && i + 1 < argc)
            maskFile = argv[++i];
        else
            argc = 0;
    }
    if (argc < 2)
        return Fail("usage: terrain_reference_render <out.png> [--no-trees] [--basemap] [--grass <vertices>] [--billboards <mask.png>] "
                    "[--speedtree [--calm]] [--hill]");
    const int width = int(kPictureWidth), height = int(kPictureHeight);

    // The grid.
    const int n = kResolution;
    const float spacingX = kSize[0] / float(n - 1), spacingZ = kSize[2] / float(n - 1);
    std::vector<Vertex> vertices(size_t(n) * n);
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z)
        {
            long sample = long(std::floor(double(HeightFraction(x, z)) * 32766.0 + 0.5));
            sample = sample < 0 ? 0 : (sample > 32766 ? 32766 : sample);
            if (hill)
                sample = EditedHeightSample(x, z);
            Vertex& v = vertices[size_t(x) * n + z];
            v.position[0] = float(x) * spacingX;
            v.position[1] = float(double(sample) * kSize[1] / 32766.0);
            v.position[2] = float(z) * spacingZ;
            v.uv[0] = float(x) / float(n - 1);
            v.uv[1] = float(z) / float(n - 1);
        }
    std::vector<uint32_t> indices;
    auto at = [n](int x, int z) { return uint32_t(x * n + z); };
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x)
            indices.insert(indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x + 1, z)});

    // The camera: world from camera is the translation times the pitch about x; the view looks down
    // its negative z, so its z row is negated.
    const double c = std::cos(double(kCameraPitch)), s = std::sin(double(kCameraPitch));
    const double px = kCameraPosition[0], py = kCameraPosition[1], pz = kCameraPosition[2];
    // Inverse of [R | p]: [R^T | -R^T p], with R = [[1,0,0],[0,c,-s],[0,s,c]] (rows).
    const double rt[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    double view[16] = {};
    for (int r = 0; r < 3; ++r)
    {
        const double sign = r == 2 ? -1.0 : 1.0;
        for (int k = 0; k < 3; ++k)
            view[k * 4 + r] = sign * rt[r][k];
        view[12 + r] = -sign * (rt[r][0] * px + rt[r][1] * py + rt[r][2] * pz);
    }
    view[15] = 1;
    const double f = 1.0 / std::tan(double(kCameraFieldOfView) * 3.14159265358979323846 / 360.0);
    const double aspect = double(width) / double(height), nearPlane = kCameraNear, farPlane = kCameraFar;
    double projection[16] = {};
    projection[0] = f / aspect;
    projection[5] = f;
    projection[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    projection[11] = -1;
    projection[14] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    double vp[16];
    Multiply(projection, view, vp);
    float viewProjection[16], identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        viewProjection[i] = float(vp[i]);

    std::vector<uint8_t> weights(size_t(kWeightSide) * kWeightSide * 4), layers[2];
    for (int y = 0; y < kWeightSide; ++y)
        for (int x = 0; x < kWeightSide; ++x)
            WeightTexel(x, y, &weights[(size_t(y) * kWeightSide + x) * 4]);
    for (int l = 0; l < 2; ++l)
    {
        layers[l].resize(size_t(kLayerSide) * kLayerSide * 4);
        for (int y = 0; y < kLayerSide; ++y)
            for (int x = 0; x < kLayerSide; ++x)
                LayerTexel(l, x, y, &layers[l][(size_t(y) * kLayerSide + x) * 4]);
    }

    referencegl::SurfacelessContext egl;
    if (const char* failed = egl.Make())
        return Fail(failed);

    const referencegl::FrameBuffer frame = referencegl::MakeFrameBuffer(width, height, GL_DEPTH_COMPONENT24);
    if (!frame.complete)
        return Fail("frame buffer incomplete");

    const GLuint vs = referencegl::CompileShader(GL_VERTEX_SHADER, std::string("#version 330\n") + (baseMap ? kBaseMapVertexGLSL : kSplatVertexGLSL));
    const GLuint fs = referencegl::CompileShader(GL_FRAGMENT_SHADER, std::string("#version 330\n") + (baseMap ? kBaseMapFragmentGLSL : kSplatFragmentGLSL));
    if (vs == 0 || fs == 0)
        return Fail("the shaders do not compile");
    const GLuint program = referencegl::LinkProgram(vs, fs, {"in_POSITION0", "in_TEXCOORD0"});
    if (program == 0)
        return Fail("the program does not link");

    GLuint vao = 0, buffers[2] = {};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));

    glActiveTexture(GL_TEXTURE3);
    std::vector<uint8_t> base(size_t(kBaseMapSide) * kBaseMapSide * 4);
    for (int v = 0; v < kBaseMapSide; ++v)
        for (int u = 0; u < kBaseMapSide; ++u)
            BaseMapTexel(u, v, &base[(size_t(v) * kBaseMapSide + u) * 4]);
    GLuint baseTexture = 0;
    glGenTextures(1, &baseTexture);
    glBindTexture(GL_TEXTURE_2D, baseTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kBaseMapSide, kBaseMapSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glActiveTexture(GL_TEXTURE0);
    MakeTexture(kWeightSide, weights, false);
    glActiveTexture(GL_TEXTURE1);
    MakeTexture(kLayerSide, layers[0], true);
    glActiveTexture(GL_TEXTURE2);
    MakeTexture(kLayerSide, layers[1], true);

    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_MatrixVP"), 1, GL_FALSE, viewProjection);
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_ObjectToWorld"), 1, GL_FALSE, identity);
    const float scale = kSize[0] / kTileSize;
    glUniform4f(glGetUniformLocation(program, "_Splat0_ST"), scale, kSize[2] / kTileSize, 0, 0);
    glUniform4f(glGetUniformLocation(program, "_Splat1_ST"), scale, kSize[2] / kTileSize, 0, 0);
    glUniform1i(glGetUniformLocation(program, "_Control"), 0);
    glUniform1i(glGetUniformLocation(program, "_Splat0"), 1);
    glUniform1i(glGetUniformLocation(program, "_Splat1"), 2);
    glUniform1i(glGetUniformLocation(program, "_MainTex"), 3);
    glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);

    if (drawTrees)
    {
        const GLuint tvs = referencegl::CompileShader(GL_VERTEX_SHADER, std::string("#version 330\n") + (speedTree ? kSpeedTreeVertexGLSL : kTreeVertexGLSL));
        const GLuint tfs =
            referencegl::CompileShader(GL_FRAGMENT_SHADER, std::string("#version 330\n") + (speedTree ? kTreeImposterFragmentGLSL : kTreeFragmentGLSL));
        if (tvs == 0 || tfs == 0)
            return Fail("the tree shaders do not compile");
        const GLuint treeProgram = referencegl::LinkProgram(tvs, tfs, {"in_POSITION0"});
        if (treeProgram == 0)
            return Fail("the tree program does not link");
        GLuint treeVao = 0, treeBuffers[2] = {};
        glGenVertexArrays(1, &treeVao);
        glBindVertexArray(treeVao);
        glGenBuffers(2, treeBuffers);
        glBindBuffer(GL_ARRAY_BUFFER, treeBuffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(kTreeVertices)), kTreeVertices, GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, treeBuffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(kTreeIndices)), kTreeIndices, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        glUseProgram(treeProgram);
        glUniformMatrix4fv(glGetUniformLocation(treeProgram, "qorva_MatrixVP"), 1, GL_FALSE, viewProjection);
        glUniformMatrix4fv(glGetUniformLocation(treeProgram, "_TerrainEngineBendTree"), 1, GL_FALSE, identity);
        glUniform4f(glGetUniformLocation(treeProgram, "_Color"), kTreeColor[0], kTreeColor[1], kTreeColor[2], kTreeColor[3]);
        // A white tint on a white lightmap colour: (255 x 256) >> 8 = 255 per channel.
        glUniform4f(glGetUniformLocation(treeProgram, "_TreeInstanceColor"), 1, 1, 1, 1);
        glUniform1f(glGetUniformLocation(treeProgram, "_WindEnabled"), calm ? 0.0f : 1.0f);
        glUniform4f(glGetUniformLocation(treeProgram, "_ST_WindVector"), kSpeedTreeWindDirection[0], kSpeedTreeWindDirection[1],
                    kSpeedTreeWindDirection[2], kSpeedTreeWindMain);
        if (speedTree)
        {
            float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            model[12] = float(kStandingTree[0]) / float(n - 1) * kSize[0];
            model[13] = TreeFootFraction(kStandingTree[0], kStandingTree[1]) * kSize[1];
            model[14] = float(kStandingTree[1]) / float(n - 1) * kSize[2];
            glUniformMatrix4fv(glGetUniformLocation(treeProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, model);
            glDrawElements(GL_TRIANGLES, kTreeIndexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        for (const TreePlacement& tree : kTrees)
        {
            if (!maskFile.empty() && IsBillboard(tree))
                continue;
            float relative = 0;
            const int level = speedTree ? SpeedTreeLevel(tree, relative) : 0;
            if (level < 0)
                continue;
            if (level == 2)
                continue;  // the billboards, below
            const float* colour = level == 0 ? kTreeColor : kSpeedTreeLOD1Color;
            glUniform4f(glGetUniformLocation(treeProgram, "_Color"), colour[0], colour[1], colour[2], colour[3]);
            float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            model[12] = float(tree.column) / float(n - 1) * kSize[0];
            model[13] = TreeFootFraction(tree.column, tree.row) * kSize[1];
            model[14] = float(tree.row) / float(n - 1) * kSize[2];
            glUniformMatrix4fv(glGetUniformLocation(treeProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, model);
            glUniform4f(glGetUniformLocation(treeProgram, "_TreeInstanceScale"), tree.widthScale, tree.heightScale, tree.widthScale, 1);
            if (speedTree)
            {
                // The SpeedTree pass has no instance scale: it is in the model matrix.
                model[0] = model[10] = tree.widthScale;
                model[5] = tree.heightScale;
                glUniformMatrix4fv(glGetUniformLocation(treeProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, model);
            }
            glDrawElements(GL_TRIANGLES, kTreeIndexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        if (speedTree)
        {
            const GLuint bvs = referencegl::CompileShader(GL_VERTEX_SHADER, std::string("#version 330\n") + kSpeedTreeBillboardVertexGLSL);
            const GLuint bfs = referencegl::CompileShader(GL_FRAGMENT_SHADER, std::string("#version 330\n") + kTreeImposterFragmentGLSL);
            if (bvs == 0 || bfs == 0)
                return Fail("the billboard shaders do not compile");
            const GLuint billboardProgram = referencegl::LinkProgram(bvs, bfs, {"in_POSITION0", "in_TEXCOORD0", "in_TEXCOORD1"});
            if (billboardProgram == 0)
                return Fail("the billboard program does not link");
            // position (0, 0, 0), corner, (1, 1, no rotation, wind value 0)
            const float quad[4][9] = {{0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 1, 0, 1, 1, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 0, 0}};
            const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
            GLuint billboardVao = 0, billboardBuffers[2] = {};
            glGenVertexArrays(1, &billboardVao);
            glBindVertexArray(billboardVao);
            glGenBuffers(2, billboardBuffers);
            glBindBuffer(GL_ARRAY_BUFFER, billboardBuffers[0]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(quad)), quad, GL_STATIC_DRAW);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, billboardBuffers[1]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(sizeof(quadIndices)), quadIndices, GL_STATIC_DRAW);
            for (int attribute = 0; attribute < 3; ++attribute)
                glEnableVertexAttribArray(GLuint(attribute));
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 9 * sizeof(float), nullptr);
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
            glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 9 * sizeof(float), reinterpret_cast<const void*>(5 * sizeof(float)));
            glUseProgram(billboardProgram);
            glUniformMatrix4fv(glGetUniformLocation(billboardProgram, "qorva_MatrixVP"), 1, GL_FALSE, viewProjection);
            glUniform4f(glGetUniformLocation(billboardProgram, "qorva_BillboardSize"), kSpeedTreeBillboardSize[0], kSpeedTreeBillboardSize[1],
                        kSpeedTreeBillboardSize[2], 0.0f);
            glUniform4f(glGetUniformLocation(billboardProgram, "_Color"), kSpeedTreeBillboardColor[0], kSpeedTreeBillboardColor[1],
                        kSpeedTreeBillboardColor[2], kSpeedTreeBillboardColor[3]);
            glUniform1f(glGetUniformLocation(billboardProgram, "_WindEnabled"), calm ? 0.0f : 1.0f);
            glUniform4f(glGetUniformLocation(billboardProgram, "_ST_WindVector"), kSpeedTreeWindDirection[0], kSpeedTreeWindDirection[1],
                        kSpeedTreeWindDirection[2], kSpeedTreeWindMain);
            for (const TreePlacement& tree : kTrees)
            {
                float relative = 0;
                if (SpeedTreeLevel(tree, relative) != 2)
                    continue;
                float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                model[0] = model[10] = tree.widthScale;
                model[5] = tree.heightScale;
                model[12] = float(tree.column) / float(n - 1) * kSize[0];
                model[13] = TreeFootFraction(tree.column, tree.row) * kSize[1];
                model[14] = float(tree.row) / float(n - 1) * kSize[2];
                glUniformMatrix4fv(glGetUniformLocation(billboardProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, model);
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
        }
    }
    if (!grassFile.empty())
    {
        struct GrassVertex
        {
            float position[3];
            float uv[2];
            uint8_t color[4];
        };
        std::vector<GrassVertex> grass;
        std::vector<uint32_t> rebased;
        uint32_t baseVertex = 0;  // each case's indices count from its own first vertex
        std::ifstream in(grassFile);
        std::string line;
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string tag;
            fields >> tag;
            if (tag == "case")
                baseVertex = uint32_t(grass.size());
            else if (tag == "v")
            {
                GrassVertex v;
                float uv1[2], corner[2];
                int color[4];
                fields >> v.position[0] >> v.position[1] >> v.position[2] >> v.uv[0] >> v.uv[1] >> uv1[0] >> uv1[1] >> color[0] >>
                    color[1] >> color[2] >> color[3] >> corner[0] >> corner[1];
                for (int k = 0; k < 4; ++k)
                    v.color[k] = uint8_t(color[k]);
                grass.push_back(v);
            }
            else if (tag == "i")
                for (uint32_t index = 0; fields >> index;)
                    rebased.push_back(index + baseVertex);
        }
        if (grass.empty() || rebased.empty())
            return Fail("the grass file holds no triangles");
        const GLuint gvs = referencegl::CompileShader(GL_VERTEX_SHADER, std::string("#version 330\n") + kDetailVertexGLSL);
        const GLuint gfs = referencegl::CompileShader(GL_FRAGMENT_SHADER, std::string("#version 330\n") + kDetailFragmentGLSL);
        if (gvs == 0 || gfs == 0)
            return Fail("the detail shaders do not compile");
        const GLuint grassProgram = referencegl::LinkProgram(gvs, gfs, {"in_POSITION0", "in_TEXCOORD0", "in_COLOR0"});
        if (grassProgram == 0)
            return Fail("the detail program does not link");
        GLuint grassVao = 0, grassBuffers[2] = {};
        glGenVertexArrays(1, &grassVao);
        glBindVertexArray(grassVao);
        glGenBuffers(2, grassBuffers);
        glBindBuffer(GL_ARRAY_BUFFER, grassBuffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(grass.size() * sizeof(GrassVertex)), grass.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, grassBuffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(rebased.size() * sizeof(uint32_t)), rebased.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GrassVertex), reinterpret_cast<void*>(offsetof(GrassVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(GrassVertex), reinterpret_cast<void*>(offsetof(GrassVertex, uv)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(GrassVertex), reinterpret_cast<void*>(offsetof(GrassVertex, color)));
        std::vector<uint8_t> blades(size_t(kGrassSide) * kGrassSide * 4);
        for (int y = 0; y < kGrassSide; ++y)
            for (int x = 0; x < kGrassSide; ++x)
                GrassTexel(x, y, &blades[(size_t(y) * kGrassSide + x) * 4]);
        glActiveTexture(GL_TEXTURE4);
        MakeTexture(kGrassSide, blades, false);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glUseProgram(grassProgram);
        glUniformMatrix4fv(glGetUniformLocation(grassProgram, "qorva_MatrixVP"), 1, GL_FALSE, viewProjection);
        glUniformMatrix4fv(glGetUniformLocation(grassProgram, "qorva_ObjectToWorld"), 1, GL_FALSE, identity);
        glUniform1i(glGetUniformLocation(grassProgram, "_MainTex"), 4);
        glUniform1f(glGetUniformLocation(grassProgram, "_Cutoff"), kGrassCutoff);
        glDrawElements(GL_TRIANGLES, GLsizei(rebased.size()), GL_UNSIGNED_INT, nullptr);
    }
    glFinish();

    const demopictures::Picture picture = referencegl::ReadPicture(width, height);
    if (!maskFile.empty())
    {
        // The billboard quads of the far trees, in the plain colour of a one-line shader.
        const char* maskVertex = "in vec3 in_POSITION0;\nuniform mat4 qorva_MatrixVP;\nvoid main() { gl_Position = qorva_MatrixVP * vec4(in_POSITION0, 1.0); }\n";
        const char* maskFragment = "out vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n";
        const GLuint mvs = referencegl::CompileShader(GL_VERTEX_SHADER, std::string("#version 330\n") + maskVertex);
        const GLuint mfs = referencegl::CompileShader(GL_FRAGMENT_SHADER, std::string("#version 330\n") + maskFragment);
        const GLuint maskProgram = glCreateProgram();
        glAttachShader(maskProgram, mvs);
        glAttachShader(maskProgram, mfs);
        glBindAttribLocation(maskProgram, 0, "in_POSITION0");
        glLinkProgram(maskProgram);
        const float right[3] = {1, 0, 0}, up[3] = {0, float(c), float(s)};
        std::vector<float> corners;
        for (const TreePlacement& tree : kTrees)
        {
            if (!IsBillboard(tree))
                continue;
            const float foot[3] = {float(tree.column) / float(n - 1) * kSize[0], TreeFootFraction(tree.column, tree.row) * kSize[1],
                                   float(tree.row) / float(n - 1) * kSize[2]};
            const float hw = 0.5f * tree.widthScale * kTreePrototypeWidth, top = kTreePrototypeHeight * tree.heightScale;
            const float offsets[6][2] = {{-hw, 0}, {hw, 0}, {-hw, top}, {-hw, top}, {hw, 0}, {hw, top}};
            for (const auto& o : offsets)
                for (int k = 0; k < 3; ++k)
                    corners.push_back(foot[k] + right[k] * o[0] + up[k] * o[1]);
        }
        GLuint maskVao = 0, maskBuffer = 0;
        glGenVertexArrays(1, &maskVao);
        glBindVertexArray(maskVao);
        glGenBuffers(1, &maskBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, maskBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(float)), corners.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(maskProgram);
        glUniformMatrix4fv(glGetUniformLocation(maskProgram, "qorva_MatrixVP"), 1, GL_FALSE, viewProjection);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(corners.size() / 3));
        glFinish();
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        demopictures::Picture mask = picture;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                bool on = false;
                for (int dy = -3; dy <= 3 && !on; ++dy)
                    for (int dx = -3; dx <= 3 && !on; ++dx)
                    {
                        const int sx = x + dx, sy = height - 1 - y + dy;
                        on = sx >= 0 && sy >= 0 && sx < width && sy < height && rgba[(size_t(sy) * width + sx) * 4] > 127;
                    }
                for (int k = 0; k < 3; ++k)
                    mask.rgb[(size_t(y) * width + x) * 3 + k] = on ? 255 : 0;
            }
        if (!demopictures::WritePng(maskFile, mask))
            return Fail("the mask PNG cannot be written");
    }
    egl.Release();
    return demopictures::WritePng(argv[1], picture) ? 0 : Fail("the PNG cannot be written");
}
