vs_5_0
sig_input POSITION 0 v0.xyzw float
sig_input COLOR 0 v1.xyzw float
sig_output SV_POSITION 0 o0.xyzw float
sig_output COLOR 0 o1.xyzw float
dcl_globalFlags refactoringAllowed
dcl_input v0.xyzw
dcl_input v1.xyzw
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw
mov o0.xyzw, v0.xyzw
mov o1.xyzw, v1.xyzw
ret
