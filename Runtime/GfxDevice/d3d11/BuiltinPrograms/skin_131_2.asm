// Stream-output skinning, channel set 131, 2 bones a vertex (written by make_builtin_programs.py).
vs_4_0
sig_input POSITION 0 v0.xyz float
sig_input NORMAL 0 v1.xyz float
sig_input TANGENT 0 v2.xyzw float
sig_input BLENDWEIGHT 0 v3.xy float
sig_input BLENDINDICES 0 v4.xy int
sig_output POSITION 0 o0.xyz float
sig_output TEXCOORD 0 o1.xyz float
sig_output TEXCOORD 1 o2.xyzw float
dcl_resource_buffer (float,float,float,float) t0
dcl_input v0.xyz
dcl_input v1.xyz
dcl_input v2.xyzw
dcl_input v3.xy
dcl_input v4.xy
dcl_output o0.xyz
dcl_output o1.xyz
dcl_output o2.xyzw
dcl_temps 9
mov r4.xyz, v0.xyzx
mov r4.w, l(1.000000)
imul null, r0.x, v4.x, l(3)
iadd r0.y, r0.x, l(1)
iadd r0.z, r0.x, l(2)
ld r1.xyzw, r0.xxxx, t0.xyzw
ld r2.xyzw, r0.yyyy, t0.xyzw
ld r3.xyzw, r0.zzzz, t0.xyzw
dp4 r5.x, r1.xyzw, r4.xyzw
dp4 r5.y, r2.xyzw, r4.xyzw
dp4 r5.z, r3.xyzw, r4.xyzw
mul r6.xyz, r5.xyzx, v3.xxxx
dp3 r5.x, r1.xyzx, v1.xyzx
dp3 r5.y, r2.xyzx, v1.xyzx
dp3 r5.z, r3.xyzx, v1.xyzx
mul r7.xyz, r5.xyzx, v3.xxxx
dp3 r5.x, r1.xyzx, v2.xyzx
dp3 r5.y, r2.xyzx, v2.xyzx
dp3 r5.z, r3.xyzx, v2.xyzx
mul r8.xyz, r5.xyzx, v3.xxxx
imul null, r0.x, v4.y, l(3)
iadd r0.y, r0.x, l(1)
iadd r0.z, r0.x, l(2)
ld r1.xyzw, r0.xxxx, t0.xyzw
ld r2.xyzw, r0.yyyy, t0.xyzw
ld r3.xyzw, r0.zzzz, t0.xyzw
dp4 r5.x, r1.xyzw, r4.xyzw
dp4 r5.y, r2.xyzw, r4.xyzw
dp4 r5.z, r3.xyzw, r4.xyzw
mad r6.xyz, r5.xyzx, v3.yyyy, r6.xyzx
dp3 r5.x, r1.xyzx, v1.xyzx
dp3 r5.y, r2.xyzx, v1.xyzx
dp3 r5.z, r3.xyzx, v1.xyzx
mad r7.xyz, r5.xyzx, v3.yyyy, r7.xyzx
dp3 r5.x, r1.xyzx, v2.xyzx
dp3 r5.y, r2.xyzx, v2.xyzx
dp3 r5.z, r3.xyzx, v2.xyzx
mad r8.xyz, r5.xyzx, v3.yyyy, r8.xyzx
mov o0.xyz, r6.xyzx
mov o1.xyz, r7.xyzx
mov o2.xyz, r8.xyzx
mov o2.w, v2.w
ret
