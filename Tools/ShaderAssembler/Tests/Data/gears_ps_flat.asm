ps_5_0
sig_input SV_POSITION 0 v0.xyzw float used:none
sig_input COLOR 0 v1.xyzw float
sig_output SV_TARGET 0 o0.xyzw float
dcl_globalFlags refactoringAllowed
dcl_input_ps constant v1.xyzw
dcl_output o0.xyzw
mov o0.xyzw, v1.xyzw
ret
