#pragma once
// Vertex stages that many of the demo's GLSL texts begin with, and Join, which puts one before the
// rest of a text at compile time: the joined text converts to a C string like the text it stands for.
#include <cstddef>

namespace demoglsl
{
template<size_t N>
struct Text
{
    char text[N] = {};
    constexpr operator const char*() const { return text; }
    constexpr const char* c_str() const { return text; }
};

// The text of `first` followed by `rest` (one terminating zero).
template<size_t A, size_t B>
constexpr Text<A + B - 1> Join(const char (&first)[A], const char (&rest)[B])
{
    Text<A + B - 1> joined;
    for (size_t i = 0; i + 1 < A; ++i)
        joined.text[i] = first[i];
    for (size_t i = 0; i < B; ++i)
        joined.text[A - 1 + i] = rest[i];
    return joined;
}

// A quad's vertices, its texture coordinate passed on as "uv".
inline constexpr char kUVVertexStage[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
void main()
{
    uv = in_TEXCOORD0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
)";

// A mesh's vertices, its normal passed on in world space as "worldNormal".
inline constexpr char kWorldNormalVertexStage[] = R"(#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 worldNormal;
void main()
{
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
    worldNormal = mat3(qorva_ObjectToWorld) * in_NORMAL0;
}
#endif
)";
}  // namespace demoglsl
