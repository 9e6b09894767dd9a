// Texture stages with every combiner form, programs and sub-programs, grab and use passes.
Shader "Test/Passes" {
SubShader {
  Pass {
    SetTexture [_MainTex]
    SetTexture [_Second] { constantColor (1, 1, 1, 0.5) combine texture * primary double }
    SetTexture [_Third] { constantColor [_Tint] combine texture, texture Matrix [qorva_LightmapMatrix] }
    SetTexture [_Fourth] { combine previous + constant quad, - texture alpha lerp(primary) previous Matrix [_Other] }
    SetTexture [_Fifth] { combine texture * primary + previous combine texture * primary + - previous, texture * primary - previous }
    SetTexture [_Sixth] { combine texture +- primary combine texture - primary combine texture dot3 primary, texture dot3rgba primary }
    SetTexture [_Seventh] { combine - texture * - primary + - - previous alpha }
  }
  Pass {
    Program "vp" {
      SubProgram "glcore " {
        Keywords { "FOO_ON" "BAR" }
        Bind "vertex" Vertex
        Bind "texcoord" ATTR3
        Bind "tangent" ATTR15
        GpuProgramIndex 3
        "#version 330\n"
        "void main() {}"
        Float 0 [_F]
        ScalarInt 4 [_I]
        ScalarBool 8 [_B]
        ScalarHalf 12 [_H]
        ScalarShort 14 [_S]
        Vector 16 [_V]
        Matrix 32 [_M]
        MatrixHalf 96 [_MH]
        ConstBuffer "PerDraw" 20
        Vector 0 [_V3] 3
        Vector 16 [_A] 3 4
        VectorInt 80 [_VI] 2
        VectorBool 88 [_VB] 2 2
        VectorHalf 96 [_VH] 4
        VectorShort 104 [_VS] 3 1
        Matrix 0 [_M3] 3
        Matrix 48 [_MA] 4 2
        MatrixHalf 200 [_MH3] 3
        MatrixHalf 240 [_MHA] 4 2
        BindCB "$Globals" 0
        BindCB "PerDraw" 1
        SetBuffer 2 [_Buf]
        SetTexture 0 [_MainTex] 2D 1
        SetTexture 1 [_Cube] Cube
        SetTexture [_Auto] 3D
      }
      SubProgram "d3d11 " { Keywords { "SKIPPED" } Vector 0 [_X] "skipped code" }
      SubProgram "glcore hw_tier03" { "tier 2 only" }
      SubProgram { Keywords { } "any platform" }
    }
    Program "fp" { SubProgram "glcore " { "first fragment" } }
    Program "fp" { SubProgram "glcore " { "second fragment" } }
    Program "xx" { }
    Program "gp" { }
    Program "hp" { SubProgram "glcore hw_tier01" { "tier 0" } }
    Program "dp" { }
  }
  UsePass "Other/Shader/BASE"
  GrabPass { }
  GrabPass { "_Grab" Name "grab_Me" Tags { "LightMode" = "Always" } Tags { LightMode = Vertex Extra = Yes } }
}
SubShader { Program "vp" { SubProgram "glcore " { "outside any pass" } } Pass { } }
}
