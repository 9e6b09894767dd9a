// State commands in every scope: Category, SubShader and Pass, with the block scopes.
Shader "Test/State" {
Category {
  Tags { "Queue" = "Transparent" RenderType = Opaque }
  ZWrite Off
  LOD 200
  Fallback Off
  SubShader {
    Tags { "Queue" = "Geometry" "NewKey" = "Yes" }
    Cull Front
    Pass {
      Name "base_Pass"
      Tags { "LightMode" = "ForwardBase" }
      Lighting On
      SeparateSpecular On
      AlphaToMask [_AlphaToMask]
      ZWrite On
      ZTest Greater
      Cull Off
      ColorMask RGB
      ColorMaterial AmbientAndDiffuse
      AlphaTest Greater [_Cutoff]
      Blend [_Src] OneMinusSrcAlpha, SrcAlpha OneMinusSrcAlpha
      BlendOp Max
      Offset 1, [_Units]
      GpuProgramID 42
      Color (1, 0, 0)
      Material { Ambient (0.1, 0.2, 0.3, 0.4) Diffuse [_Color] Specular (1, 1, 1, 1) Emission ([_R], 0, 0) Shininess 0.7 }
      Fog { Color (0.5, 0.5, 0.5, 1) Mode Exp2 Density 0.1 Range 1, 100 }
      Stencil {
        Ref 2 ReadMask [_RM] WriteMask 7 Comp Equal CompFront Less CompBack [_CB]
        Pass Replace Fail Keep ZFail IncrSat PassFront DecrSat FailFront Invert ZFailFront IncrWrap
        PassBack DecrWrap FailBack [_FB] ZFailBack Zero
      }
      BindChannels { Bind "vertex", vertex Bind "normal", normal Bind "texcoord", texcoord0 Bind "normal", texcoord2 }
    }
    ZTest [_ZT]
    Pass {
      ZTest On
      Blend One One, Zero OneMinusSrcAlpha
      BlendOp Add, [_Op]
      ColorMask [_Mask]
      Cull [_Cull]
      AlphaTest On 0.5
      Lighting Off
      SeparateSpecular Off
      Color [_ConstColor]
      AlphaToMask On
      Fog { Mode Global }
    }
    Pass {
      ZTest Off
      ZWrite [_ZW]
      AlphaTest Off
      Blend SrcAlpha OneMinusSrcAlpha
      Blend Off
      Cull Back
      ColorMask Off
      AlphaToMask Off
      Color (0.25, 0.5, 0.75, [_A])
    }
  }
  Category {
    Cull Off
    SubShader { LOD 300 Pass { Tags { "LightMode" = "ShadowCaster" } Offset 1, 1 } }
  }
}
Fallback "Test/State"
}
