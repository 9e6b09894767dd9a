// A loop summing cb0[1].x steps of cb0[0], a branch on the front face and a select.
ps_5_0
sig_input SV_Position 0 v0.xyzw float used:xy
sig_input SV_IsFrontFace 0 v1.x uint
sig_output SV_Target 0 o0.xyzw float
dcl_globalFlags refactoringAllowed
dcl_constantbuffer cb0[2], immediateIndexed
dcl_input_ps_siv linear noperspective v0.xy, position
dcl_input_ps_sgv constant v1.x, is_front_face
dcl_output o0.xyzw
dcl_temps 3
ftoi r0.x, cb0[1].x
mov r1.xyzw, l(0, 0, 0, 0)
mov r0.y, l(0)
loop
  ige r0.z, r0.y, r0.x
  breakc_nz r0.z
  add r1.xyzw, r1.xyzw, cb0[0].xyzw
  iadd r0.y, r0.y, l(1)
endloop
if_nz v1.x
  mul r1.xyzw, r1.xyzw, l(0.500000, 0.500000, 0.500000, 1.000000)
else
  frc r2.xy, v0.xyxx
  max r1.xy, r1.xyxx, r2.xyxx
endif
itof r2.z, r0.x
lt r2.w, l(0.000000), r2.z
movc o0.xyzw, r2.wwww, r1.xyzw, -|r1.xyzw|
ret
