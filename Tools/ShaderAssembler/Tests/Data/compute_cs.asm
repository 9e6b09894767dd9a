// Writes each thread's position into a texture and the flattened index into a structured buffer.
cs_5_0
dcl_globalFlags refactoringAllowed
dcl_uav_typed_texture2d (float,float,float,float) u0
dcl_uav_structured u1, 4
dcl_input vThreadID.xy
dcl_input vThreadIDInGroupFlattened
dcl_temps 1
dcl_thread_group 8, 8, 1
utof r0.xy, vThreadID.xyxx
mul r0.xy, r0.xyxx, l(0.125000, 0.125000, 0.000000, 0.000000)
mov r0.zw, l(0, 0, 0, 1.000000)
store_uav_typed u0.xyzw, vThreadID.xyyy, r0.xyzw
store_structured u1.x, vThreadIDInGroupFlattened, l(0), vThreadIDInGroupFlattened
ret
