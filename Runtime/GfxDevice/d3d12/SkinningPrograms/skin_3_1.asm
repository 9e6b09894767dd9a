// GPU skinning into a structured buffer, channel mask 3, 1 bone a vertex (written by make_skinning_programs.py).
vs_5_0
sig_input POSITION 0 v0.xyz float
sig_input NORMAL 0 v1.xyz float
sig_input BONEINDEX 0 v2.x int
sig_input SV_VertexID 0 v3.x uint
dcl_globalFlags refactoringAllowed
dcl_resource_structured t0, 48
dcl_uav_structured u0, 24
dcl_input v0.xyz
dcl_input v1.xyz
dcl_input v2.x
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
mul r6.xyz, r5.xyzx, l(1.000000)
dp3 r5.x, r1.xyzx, v1.xyzx
dp3 r5.y, r2.xyzx, v1.xyzx
dp3 r5.z, r3.xyzx, v1.xyzx
mul r7.xyz, r5.xyzx, l(1.000000)
store_structured u0.xyz, v3.x, l(0), r6.xyzx
dp3 r0.x, r7.xyzx, r7.xyzx
rsq r0.x, r0.x
mul r7.xyz, r7.xyzx, r0.xxxx
store_structured u0.xyz, v3.x, l(12), r7.xyzx
ret
