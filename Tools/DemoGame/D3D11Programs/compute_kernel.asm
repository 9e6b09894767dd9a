// The compute test game's "CSMain" for Direct3D 11 (the demo tool embeds this text). The GL kernel's
// arithmetic: stripe = (x / 8 + y / 8) % _Stripes; colour (x / 63, y / 63, frac(_Phase + stripe / 4), 1)
// into Result, red and blue exchanged into ResultFloat. CGlobals at b0, $Globals at b1, Result and
// ResultFloat at u0 and u1.
cs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer cb0[1], immediateIndexed
dcl_constantbuffer cb1[1], immediateIndexed
dcl_uav_typed_texture2d (float,float,float,float) u0
dcl_uav_typed_texture2d (float,float,float,float) u1
dcl_input vThreadID.xy
dcl_temps 2
dcl_thread_group 8, 8, 1
ushr r0.xy, vThreadID.xyxx, l(3, 3, 0, 0)
iadd r0.x, r0.y, r0.x
udiv null, r0.x, r0.x, cb1[0].x
utof r0.x, r0.x
mad r0.x, r0.x, l(0.250000), cb0[0].x
frc r1.z, r0.x
utof r1.xy, vThreadID.xyxx
mul r1.xy, r1.xyxx, l(0.015873017, 0.015873017, 0.000000, 0.000000)
mov r1.w, l(1.000000)
store_uav_typed u0.xyzw, vThreadID.xyyy, r1.xyzw
store_uav_typed u1.xyzw, vThreadID.xyyy, r1.zyxw
ret
