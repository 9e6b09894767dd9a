// The blit's pixel program for one slice of a texture array (a cube's face): "BlitTexture" as a
// one-slice 2D array at slice 0, sampled with "BlitSampler" (register 0 each).
ps_4_0
sig_input TEXCOORD 0 v0.xy float
sig_output SV_Target 0 o0.xyzw float
dcl_sampler s0, mode_default
dcl_resource_texture2darray (float,float,float,float) t0
dcl_input_ps linear v0.xy
dcl_output o0.xyzw
dcl_temps 1
mov r0.xy, v0.xyxx
mov r0.z, l(0.000000)
sample o0.xyzw, r0.xyzx, t0.xyzw, s0
ret
