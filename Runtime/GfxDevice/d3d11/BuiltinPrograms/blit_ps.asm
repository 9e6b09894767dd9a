// The internal blit's pixel program: "BlitTexture" sampled with "BlitSampler" (register 0 each).
ps_4_0
sig_input TEXCOORD 0 v0.xy float
sig_output SV_Target 0 o0.xyzw float
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v0.xy
dcl_output o0.xyzw
sample o0.xyzw, v0.xyxx, t0.xyzw, s0
ret
