// GPU skinning into a structured buffer, channel mask 1, 1 bone a vertex (written by make_skinning_programs.py).
vs_5_0
sig_input POSITION 0 v0.xyz float
sig_input BONEINDEX 0 v1.x int
sig_input SV_VertexID 0 v2.x uint
dcl_globalFlags refactoringAllowed
dcl_resource_structured t0, 48
dcl_uav_structured u0, 12
dcl_input v0.xyz
dcl_input v1.x
dcl_input_sgv v2.x, vertex_id
dcl_temps 9
mov r4.xyz, v0.xyzx
mov r4.w, l(1.000000)
ld_structured r1.xyzw, v1.x, l(0), t0.xyzw
ld_structured r2.xyzw, v1.x, l(16), t0.xyzw
ld_structured r3.xyzw, v1.x, l(32), t0.xyzw
dp4 r5.x, r1.xyzw, r4.xyzw
dp4 r5.y, r2.xyzw, r4.xyzw
dp4 r5.z, r3.xyzw, r4.xyzw
mul r6.xyz, r5.xyzx, l(1.000000)
store_structured u0.xyz, v2.x, l(0), r6.xyzx
ret
