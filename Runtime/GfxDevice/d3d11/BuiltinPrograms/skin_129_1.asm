// Stream-output skinning, channel set 129, 1 bone a vertex (written by make_builtin_programs.py).
vs_4_0
sig_input POSITION 0 v0.xyz float
sig_input TANGENT 0 v1.xyzw float
sig_input BONEINDEX 0 v2.x int
sig_output POSITION 0 o0.xyz float
sig_output TEXCOORD 0 o1.xyzw float
dcl_resource_buffer (float,float,float,float) t0
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_input v2.x
dcl_output o0.xyz
dcl_output o1.xyzw
dcl_temps 9
mov r4.xyz, v0.xyzx
mov r4.w, l(1.000000)
imul null, r0.x, v2.x, l(3)
iadd r0.y, r0.x, l(1)
iadd r0.z, r0.x, l(2)
ld r1.xyzw, r0.xxxx, t0.xyzw
ld r2.xyzw, r0.yyyy, t0.xyzw
ld r3.xyzw, r0.zzzz, t0.xyzw
dp4 r5.x, r1.xyzw, r4.xyzw
dp4 r5.y, r2.xyzw, r4.xyzw
dp4 r5.z, r3.xyzw, r4.xyzw
mul r6.xyz, r5.xyzx, l(1.000000)
dp3 r5.x, r1.xyzx, v1.xyzx
dp3 r5.y, r2.xyzx, v1.xyzx
dp3 r5.z, r3.xyzx, v1.xyzx
mul r8.xyz, r5.xyzx, l(1.000000)
mov o0.xyz, r6.xyzx
mov o1.xyz, r8.xyzx
mov o1.w, v1.w
ret
