#pragma once
// Helpers of the material tests: the shader helpers of the shader tests (objects destroyed at
// scope end, a registry in its manager slot, the error shader, the null device, the colour
// space), a shader built from text, and property names by text.

#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Tests/ShaderTestSupport.h"

#include <string>

inline Tinctor::FastPropertyName Name(const char* text) { return Tinctor::FastPropertyName(text); }

// Two stages without a platform name: usable on every device. extraVertex goes into the vertex
// sub-program (bindings such as "Vector 0 [_Cutoff]").
inline std::string PassText(const std::string& state = "", const std::string& extraVertex = "")
{
    return "Pass { " + state + " Program \"vp\" { SubProgram { \"vertex\" " + extraVertex +
           " } } Program \"fp\" { SubProgram { \"fragment\" } } }";
}

// A material that is destroyed at scope end.
struct ScopedMaterial
{
    explicit ScopedMaterial(Material* m) : material(m) {}
    ~ScopedMaterial()
    {
        if (material)
            DestroySingleObject(material);
    }
    ScopedMaterial(const ScopedMaterial&) = delete;
    Material* operator->() const { return material; }
    Material& operator*() const { return *material; }
    Material* get() const { return material; }
    Material* material;
};

// The shader the material tests use: a colour, two floats, a texture, a state property and a
// shadow caster pass that reads "_Cutoff". Its first pass also reads "_GlobalTint", which only
// the pass context's global sheet gives.
inline const char* kLitShaderText = R"(Shader "Test/Lit" {
Properties {
  _EmissionColor ("Emission", Color) = (1, 1, 1, 1)
  _MainTex ("Albedo", 2D) = "white" {}
  _Cutoff ("Cutoff", Range(0, 1)) = 0.5
  _Shininess ("Shininess", Float) = 0.7
  _ZWrite ("ZWrite", Float) = 1
}
SubShader {
  Tags { "RenderType" = "Opaque" }
  Pass { ZWrite [_ZWrite] Program "vp" { SubProgram { "vertex" Vector 0 [_EmissionColor] Vector 16 [_GlobalTint] } } Program "fp" { SubProgram { "fragment" } } }
  Pass { Name "ShadowCaster" Tags { "LightMode" = "ShadowCaster" } Program "vp" { SubProgram { "caster" Float 0 [_Cutoff] } } Program "fp" { SubProgram { "fragment" } } }
}
Fallback Off
})";

// The lit shader with the error shader in place; the registry knows it. The device comes first:
// the shaders' passes keep device states made by the device current while they are built, and a
// state belongs to the device that made it, so a test that applies passes on another device makes
// that device current here (Device), not after.
template <class Device>
struct LitShaderFixtureOn
{
    LitShaderFixtureOn()
    {
        SetTestScript(*lit, kLitShaderText);
        mapper->AddShader(*lit);
    }
    Device device;
    ScopedDefaultShader errorShader;
    ScopedScriptMapper mapper;
    ScopedObject<Shader> lit;
};
// The lit shader on the null device.
typedef LitShaderFixtureOn<ScopedNullDevice> LitShaderFixture;
