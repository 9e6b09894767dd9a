// Drops pixels whose texture alpha is below the cut-off in cb0[0].x; saturated output.
ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xy float
sig_input COLOR 0 v2.xyzw float
sig_output SV_Target 0 o0.xyzw float
dcl_constantbuffer cb0[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_input_ps linear v2.xyzw
dcl_output o0.xyzw
dcl_temps 2
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
lt r1.x, r0.w, cb0[0].x
discard_nz r1.x
mul_sat o0.xyzw, r0.xyzw, v2.xyzw
ret
