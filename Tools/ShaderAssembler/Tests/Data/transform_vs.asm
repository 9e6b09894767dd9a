// Object to clip space through the matrix in cb0[0..3], texture coordinates scaled and offset by cb0[4].
vs_4_0
sig_input POSITION 0 v0.xyz float
sig_input TEXCOORD 0 v1.xy float
sig_output SV_Position 0 o0.xyzw float
sig_output TEXCOORD 0 o1.xy float
dcl_constantbuffer cb0[5], immediateIndexed
dcl_input v0.xyz
dcl_input v1.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_temps 1
mul r0.xyzw, v0.yyyy, cb0[1].xyzw
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mad o1.xy, v1.xyxx, cb0[4].xyxx, cb0[4].zwzz
ret
