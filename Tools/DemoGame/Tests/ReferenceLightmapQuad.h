#pragma once
// What the plain-GL references of lightmapped surfaces share (the lightmap and the real-time GI test
// games'): a program that draws each pixel as the albedo times its lightmap texel decoded, sampled at
// the surface's second UV set through a tiling-offset (scale xy, offset zw) into the lightmap; the
// lightmap uploaded as a texture; and a quad of interleaved clip-space positions and UVs drawn.

#include "ReferenceGLContext.h"

#include <cstdint>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace referencegl
{
// How the program decodes a texel: as it is, RGBM (5 a rgb), or RGBM for the gamma colour space
// (5 a^(1/2.2) rgb).
enum LightmapDecoding
{
    kLightmapPlain = 0,
    kLightmapRGBM = 1,
    kLightmapRGBMGamma = 2,
};

inline const char kLightmapVertex[] = R"(#version 330
uniform vec4 tilingOffset;
in vec2 position;
in vec2 texcoord;
out vec2 lightmapCoordinate;
void main()
{
    lightmapCoordinate = texcoord * tilingOffset.xy + tilingOffset.zw;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";
inline const char kLightmapFragment[] = R"(#version 330
uniform sampler2D lightmap;
uniform vec3 albedo;
uniform int decoding;
in vec2 lightmapCoordinate;
out vec4 colour;
void main()
{
    vec4 texel = texture(lightmap, lightmapCoordinate);
    float scale = decoding == 2 ? 5.0 * pow(texel.a, 1.0 / 2.2) : decoding == 1 ? 5.0 * texel.a : 1.0;
    colour = vec4(albedo * (scale * texel.rgb), 1.0);
}
)";

// The linked program of the two texts ("position" at location 0, "texcoord" at 1) in use, with its
// albedo (linear 0..1), its decoding and its lightmap on texture unit 0, the active unit.
inline void UseLightmapProgram(GLuint program, float red, float green, float blue, LightmapDecoding decoding)
{
    glUseProgram(program);
    glUniform3f(glGetUniformLocation(program, "albedo"), red, green, blue);
    glUniform1i(glGetUniformLocation(program, "decoding"), decoding);
    glUniform1i(glGetUniformLocation(program, "lightmap"), 0);
    glActiveTexture(GL_TEXTURE0);
}

// A size x size lightmap of RGBA8 texels (rows from v = 0) bound as a 2D texture without mips,
// bilinear, wrapping as `wrap` says (GL_REPEAT, GL_CLAMP_TO_EDGE).
inline GLuint UploadLightmap(int size, const uint8_t* texels, GLint wrap)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return texture;
}

// Two triangles of six vertices (clip-space x, y, then u, v) drawn with the program in use and the
// vertex array bound: positions at location 0, UVs at 1.
inline void DrawLightmappedQuad(const float (&vertices)[24])
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    glDrawArrays(GL_TRIANGLES, 0, 6);
}
}  // namespace referencegl
