#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets hid_report and video_capture.

Run: python3 make_fuzz_seeds.py <Runtime/Input/Tests/Data/Fuzz>
hid_report: a 16-bit descriptor length, the descriptor (the fixtures beside this script and a few
more item kinds), then reports. video_capture: the scripted driver answers of VideoCaptureFuzzer.cc.
"""
import os, struct, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

EXTRA = {
    # Keyboard-style array over a usage range, LED output report, a feature byte; report ids 1..3.
    "keyboard": """
        05 01 09 06 a1 01 85 01
          05 07 19 e0 29 e7 15 00 25 01 75 01 95 08 81 02
          19 00 29 65 15 00 25 65 75 08 95 06 81 00
          85 02 05 08 19 01 29 05 75 01 95 05 91 02 75 03 95 01 91 03
          85 03 06 00 ff 09 01 15 00 26 ff 00 75 08 95 01 b1 02
        c0""",
    # Push/pop of globals, an array over a usage list, extended usages, nested collections.
    "pushpop": """
        05 01 09 04 a1 01
          a4 15 00 26 ff 00 75 08 95 02 09 30 09 31 81 02 b4
          a1 00 09 32 15 00 25 0f 75 04 95 01 81 02 c0
          0b 01 00 09 00 0b 02 00 09 00 15 01 25 02 75 04 95 01 81 00
        c0""",
}


def hexbytes(text):
    return bytes(int(b, 16) for b in text.split())


def hid_seeds(folder):
    out = os.path.join(folder, "hid_report")
    os.makedirs(out, exist_ok=True)
    descs = {}
    for name in ("pad", "twohats", "stick", "consumer", "zerorange"):
        with open(os.path.join(HERE, name + ".desc"), "rb") as f:
            descs[name] = f.read()
    for name, text in EXTRA.items():
        descs[name] = hexbytes(text)
    reports = bytes(range(1, 40))
    for name, desc in descs.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(struct.pack("<H", len(desc)) + desc + reports)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


OK = b"\x01"
FAIL = b"\x00"
YUYV, MJPG, OTHER = b"\x00", b"\x01", b"\x02"


def discrete_size(w, h):
    return OK + b"\x00" + u32(w) + u32(h)


def stepwise_size(kind, w0, w1, ws, h0, h1, hs):
    return OK + bytes([kind]) + u32(w0) + u32(w1) + u32(ws) + u32(h0) + u32(h1) + u32(hs)


def discrete_interval(num, den):
    return OK + b"\x00" + u32(num) + u32(den)


def listing(fmt_sizes):
    out = b""
    for fmt, sizes in fmt_sizes:
        out += OK + fmt
        for size, intervals in sizes:
            out += size + b"".join(intervals) + FAIL
        if sizes[-1][0][1] == 0:
            out += FAIL  # a range ends its format's sizes by itself
    return out + FAIL


def video_seed(fmt, width, height, frame, stride, request=(0, 0), rate=0):
    caps = listing([(fmt, [(discrete_size(width, height), [discrete_interval(1, 30)])]),
                    (YUYV, [(stepwise_size(2, 2, 640, 2, 2, 480, 2), [])])])
    body = caps  # the listing on its own
    body += u32(request[0]) + u32(request[1]) + u16(rate)
    body += caps  # the device lists again
    body += OK + u16(width) + u16(height) + fmt + u32(stride) + OK + u32(1) + u32(30)  # G_FMT, G_PARM
    body += OK + OK + u32(stride)  # S_FMT keeps the size
    if rate > 0:
        body += OK + u32(1) + u32(rate)  # S_PARM
    return body + u16(stride) + frame


def video_seeds(folder):
    out = os.path.join(folder, "video_capture")
    os.makedirs(out, exist_ok=True)
    yuyv = bytes((i * 37) & 0xFF for i in range(4 * 2 * 2))
    with open(os.path.join(out, "yuyv_4x2"), "wb") as f:
        f.write(video_seed(YUYV, 4, 2, yuyv, 8, request=(4, 2)))
    with open(os.path.join(out, "yuyv_closest"), "wb") as f:
        f.write(video_seed(YUYV, 6, 3, bytes(6 * 2 * 4), 12, request=(7, 4)))
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "f.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6 8 8 255\n" + bytes((x * 30, y * 30, 90) [c] for y in range(8) for x in range(8) for c in range(3)))
        jpeg = subprocess.run(["cjpeg", "-quality", "90", ppm], check=True, capture_output=True).stdout
    with open(os.path.join(out, "mjpeg_8x8"), "wb") as f:
        f.write(video_seed(MJPG, 8, 8, jpeg, 0, request=(8, 8)))


if __name__ == "__main__":
    folder = sys.argv[1]
    hid_seeds(folder)
    video_seeds(folder)
