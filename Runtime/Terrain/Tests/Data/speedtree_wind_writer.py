#!/usr/bin/env python3
"""Writes stored SpeedTree wind records from the field table of their layout alone.

The record: SParams (333 floats: four response/anchor floats, the 10 x 10 oscillation table row by
row, global height and exponent, two global curves, two branch levels of 33 floats, two leaf groups
of 56, the frond curve and 19 more floats), the three anchor floats, the longest level-1 branch,
then 28 one-byte flags. No padding anywhere: 1376 bytes.

Usage: speedtree_wind_writer.py <prefix>
       speedtree_wind_writer.py --seeds <folder>   the fuzz seeds (a byte-order byte, then a record)
  <prefix>.le / <prefix>.be   float i (0-based, in stream order) = 0.01 * i + 0.5; flag k = k % 3 == 1
  <prefix>.defaults           the defaults, little-endian
"""
import struct
import sys


def curve(name, default=0.0):
    return [("%s_%d" % (name, i), default) for i in range(10)]


def branch_level():
    return curve("m_afDistance") + curve("m_afDirectionAdherence") + curve("m_afWhip") + [
        ("m_fTurbulence", 0.3), ("m_fTwitch", 0.75), ("m_fTwitchFreqScale", 0.3)]


def wind_group():
    return (curve("m_afRippleDistance") + curve("m_afTumbleFlip") + curve("m_afTumbleTwist") +
            curve("m_afTumbleDirectionAdherence") + curve("m_afTwitchThrow") + [
                ("m_fTwitchSharpness", 20.0), ("m_fRollMaxScale", 1.0), ("m_fRollMinScale", 1.0), ("m_fRollSpeed", 0.3),
                ("m_fRollSeparation", 0.005), ("m_fLeewardScalar", 1.0)])


PARAMS = ([("m_fStrengthResponse", 5.0), ("m_fDirectionResponse", 2.5), ("m_fAnchorOffset", 0.0),
           ("m_fAnchorDistanceScale", 1.0)] +
          [("Oscillation%d_%d" % (r, i), 0.0) for r in range(10) for i in range(10)] +
          [("m_fGlobalHeight", 50.0), ("m_fGlobalHeightExponent", 2.0)] +
          curve("m_afGlobalDistance") + curve("m_afGlobalDirectionAdherence") +
          branch_level() + branch_level() + wind_group() + wind_group() +
          curve("m_afFrondRippleDistance") +
          [("m_fFrondRippleTile", 10.0), ("m_fFrondRippleLightingScalar", 1.0), ("m_fRollingNoiseSize", 0.005),
           ("m_fRollingNoiseTwist", 9.0), ("m_fRollingNoiseTurbulence", 32.0), ("m_fRollingNoisePeriod", 0.4),
           ("m_fRollingNoiseSpeed", 0.05), ("m_fRollingBranchFieldMin", 0.5), ("m_fRollingBranchLightingAdjust", 0.5),
           ("m_fRollingBranchVerticalOffset", -0.5), ("m_fRollingLeafRippleMin", 0.5), ("m_fRollingLeafTumbleMin", 0.5),
           ("m_fGustFrequency", 0.0), ("m_fGustStrengthMin", 0.5), ("m_fGustStrengthMax", 1.0),
           ("m_fGustDurationMin", 1.0), ("m_fGustDurationMax", 4.0), ("m_fGustRiseScalar", 1.0),
           ("m_fGustFallScalar", 1.0)])
FLOATS = PARAMS + [("BranchWindAnchor0", 0.0), ("BranchWindAnchor1", 0.0), ("BranchWindAnchor2", 0.0),
                   ("m_fMaxBranchLevel1Length", 0.0)]
FLAGS = 28
assert len(PARAMS) == 333, len(PARAMS)


def record(order, values, flags):
    out = b"".join(struct.pack(order + "f", v) for v in values)
    return out + bytes(1 if f else 0 for f in flags)


def main():
    values = [0.01 * i + 0.5 for i in range(len(FLOATS))]
    flags = [k % 3 == 1 for k in range(FLAGS)]
    if sys.argv[1] == "--seeds":
        import os
        folder = sys.argv[2]
        os.makedirs(folder, exist_ok=True)
        huge = [1e30 if i % 7 == 0 else -1e-30 for i in range(len(FLOATS))]
        seeds = {"little": b"\0" + record("<", values, flags), "big": b"\1" + record(">", values, flags),
                 "defaults": b"\0" + record("<", [d for _, d in FLOATS], [False] * FLAGS),
                 "cut_short": b"\0" + record("<", values, flags)[:700], "extremes": b"\0" + record("<", huge, [True] * FLAGS)}
        for name, data in seeds.items():
            open(os.path.join(folder, name), "wb").write(data)
        return
    prefix = sys.argv[1]
    for order, suffix in (("<", ".le"), (">", ".be")):
        data = record(order, values, flags)
        assert len(data) == 1376
        open(prefix + suffix, "wb").write(data)
    open(prefix + ".defaults", "wb").write(record("<", [d for _, d in FLOATS], [False] * FLAGS))


if __name__ == "__main__":
    main()
