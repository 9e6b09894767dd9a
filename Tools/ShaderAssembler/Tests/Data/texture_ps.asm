// The texture times the colour in cb0[0].
ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xy float
sig_output SV_Target 0 o0.xyzw float
dcl_constantbuffer cb0[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
mul o0.xyzw, r0.xyzw, cb0[0].xyzw
ret
