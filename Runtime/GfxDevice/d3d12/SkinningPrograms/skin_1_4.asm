// GPU skinning into a structured buffer, channel mask 1, 4 bones a vertex (written by make_skinning_programs.py).
vs_5_0
sig_input POSITION 0 v0.xyz float
sig_input BLENDWEIGHT 0 v1.xyzw float
sig_input BLENDINDICES 0 v2.xyzw int
sig_input SV_VertexID 0 v3.x uint
dcl_globalFlags refactoringAllowed
dcl_resource_structured t0, 48
dcl_uav_structured u0, 12
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.xyzw
dcl_input_sgv v3.x, vertex_id
dcl_temps 9
mov r4.xyz, v0.xyzx
mov r4.w, l(1.000000)
ld_structured r1.xyzw, v2.x, l(0), t0.xyzw
ld_structured r2.xyzw, v2.x, l(16), t0.xyzw
ld_structured r3.xyzw, v2.x, l(32), t0.xyzw
dp4 r5.x, r1.xyzw, r4.xyzw
dp4 r5.y, r2.xyzw, r4.xyzw
dp4 r5.z, r3.xyzw, r4.xyzw
mul r6.xyz, r5.xyzx, v1.xxxx
ld_structured r1.xyzw, v2.y, l(0), t0.xyzw
ld_structured r2.xyzw, v2.y, l(16), t0.xyzw
ld_structured r3.xyzw, v2.y, l(32), t0.xyzw
dp4 r5.x, r1.xyzw, r4.xyzw
dp4 r5.y, r2.xyzw, r4.xyzw
dp4 r5.z, r3.xyzw, r4.xyzw
mad r6.xyz, r5.xyzx, v1.yyyy, r6.xyzx
ld_structured r1.xyzw, v2.z, l(0), t0.xyzw
ld_structured r2.xyzw, v2.z, l(16), t0.xyzw
ld_structured r3.xyzw, v2.z, l(32), t0.xyzw
dp4 r5.x, r1.xyzw, r4.xyzw
dp4 r5.y, r2.xyzw, r4.xyzw
dp4 r5.z, r3.xyzw, r4.xyzw
mad r6.xyz, r5.xyzx, v1.zzzz, r6.xyzx
ld_structured r1.xyzw, v2.w, l(0), t0.xyzw
ld_structured r2.xyzw, v2.w, l(16), t0.xyzw
ld_structured r3.xyzw, v2.w, l(32), t0.xyzw
dp4 r5.x, r1.xyzw, r4.xyzw
dp4 r5.y, r2.xyzw, r4.xyzw
dp4 r5.z, r3.xyzw, r4.xyzw
mad r6.xyz, r5.xyzx, v1.wwww, r6.xyzx
store_structured u0.xyz, v3.x, l(0), r6.xyzx
ret
