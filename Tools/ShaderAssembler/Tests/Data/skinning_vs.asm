// Two-bone skinning: bone matrices are three registers each in cb1, indexed by the vertex's bones.
vs_4_0
sig_input POSITION 0 v0.xyzw float
sig_input BLENDWEIGHT 0 v1.xy float
sig_input BLENDINDICES 0 v2.xy uint
sig_output SV_Position 0 o0.xyzw float
dcl_constantbuffer cb0[4], immediateIndexed
dcl_constantbuffer cb1[192], dynamicIndexed
dcl_input v0.xyzw
dcl_input v1.xy
dcl_input v2.xy
dcl_output_siv o0.xyzw, position
dcl_temps 4
imul null, r0.xy, v2.xyxx, l(3, 3, 0, 0)
dp4 r1.x, v0.xyzw, cb1[r0.x + 0].xyzw
dp4 r1.y, v0.xyzw, cb1[r0.x + 1].xyzw
dp4 r1.z, v0.xyzw, cb1[r0.x + 2].xyzw
dp4 r2.x, v0.xyzw, cb1[r0.y + 0].xyzw
dp4 r2.y, v0.xyzw, cb1[r0.y + 1].xyzw
dp4 r2.z, v0.xyzw, cb1[r0.y + 2].xyzw
mul r2.xyz, r2.xyzx, v1.yyyy
mad r1.xyz, r1.xyzx, v1.xxxx, r2.xyzx
mov r1.w, l(1.000000)
dp4 r3.x, r1.xyzw, cb0[0].xyzw
dp4 r3.y, r1.xyzw, cb0[1].xyzw
dp4 r3.z, r1.xyzw, cb0[2].xyzw
dp4 r3.w, r1.xyzw, cb0[3].xyzw
mov o0.xyzw, r3.xyzw
ret
