// Properties of every kind, attributes and texture options.
Shader "Test/Properties" {
Properties {
  _Color ("Main Color", Color) = (1, 0.5, 0.25, 1)
  [HDR] _Emit ("Emission", Color) = (1, 2, 3)
  _FloatVec ("Float as vector", Float) = (1, 2, 3, 4)
  _Vec ("Vector", Vector) = (0, 1, 0)
  [HideInInspector] [PerRendererData] _F ("Float", Float) = 0.5
  _I ("Int", Int) = 3
  [IntRange] _R ("Range", Range(0, 10)) = 5
  [NoScaleOffset] [normal] _Tex ("Texture", 2D) = "white"
  [sRGB] _Cube ("Cube", Cube) = "" { TexGen CubeReflect }
  [hdr] [SRGB] [Enum(One, 1, Two, 2)] _Vol ("Volume", 3D) = "gray" { 3D Matrix [_M] LightmapMode }
  _AnyTex ("Any", Any) = "" {}
  _Arr ("Array", 2DArray) = "black" {}
}
CustomEditor "MyEditor"
Dependency "BaseMapShader" = "Legacy Shaders/Diffuse"
Fallback "Legacy Shaders/Diffuse", 1
SubShader { Pass { } }
}
