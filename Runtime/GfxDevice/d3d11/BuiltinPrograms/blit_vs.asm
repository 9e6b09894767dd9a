// The internal blit's vertex program: the clip-space position with w = 1 and the texture coordinate.
vs_4_0
sig_input POSITION 0 v0.xyz float
sig_input TEXCOORD 0 v1.xy float
sig_output TEXCOORD 0 o0.xy float
sig_output SV_Position 0 o1.xyzw float
dcl_input v0.xyz
dcl_input v1.xy
dcl_output o0.xy
dcl_output_siv o1.xyzw, position
mov o0.xy, v1.xyxx
mov o1.xyz, v0.xyzx
mov o1.w, l(1.000000)
ret
