#!/usr/bin/env python3
"""Writes the HID report descriptors the joystick tests read, each as <name>.desc.

Run: python3 make_hid_fixtures.py <folder>   (the files beside this script were made with its folder)
"""
import sys, os

DESCRIPTORS = {
    # The HID view of the evdev game pads: X, Y, Rx, Ry (0..65535), Z both triggers (0..510), one
    # hat (0..7, null state), 10 buttons; no report ids.
    "xinputpad": """
        05 01 09 05 a1 01
          15 00 27 ff ff 00 00 75 10 95 04 09 30 09 31 09 33 09 34 81 02
          15 00 26 fe 01 75 10 95 01 09 32 81 02
          15 00 25 07 75 04 95 01 09 39 81 42
          75 04 95 01 81 03
          05 09 19 01 29 0a 15 00 25 01 75 01 95 0a 81 02
          75 06 95 01 81 03
        c0""",
    # Game pad: X, Y, Rz (0..255), one hat (0..7, null state), 12 buttons; no report ids.
    "pad": """
        05 01 09 05 a1 01
          15 00 26 ff 00 75 08 95 03 09 30 09 31 09 35 81 02
          15 00 25 07 75 04 95 01 09 39 81 42
          75 04 95 01 81 03
          05 09 19 01 29 0c 15 00 25 01 75 01 95 0c 81 02
          75 04 95 01 81 03
        c0""",
    # Joystick with report id 1: X signed (-127..127), two sliders and a dial (the third
    # slider-class value), two hats, four buttons.
    "twohats": """
        05 01 09 04 a1 01 85 01
          15 81 25 7f 75 08 95 01 09 30 81 02
          15 00 26 ff 00 75 08 95 03 09 36 09 36 09 37 81 02
          15 00 25 07 75 04 95 02 09 39 09 39 81 42
          05 09 19 01 29 04 15 00 25 01 75 01 95 04 81 02
          75 04 95 01 81 03
        c0""",
    # Flight stick of the simulation page, report id 2: throttle and rudder (0..1023), two buttons.
    "stick": """
        05 02 09 01 a1 01 85 02
          15 00 26 ff 03 75 10 95 02 09 bb 09 ba 81 02
          05 09 19 01 29 02 15 00 25 01 75 01 95 02 81 02
          75 06 95 01 81 03
        c0""",
    # A consumer-control collection: not a game controller.
    "consumer": """
        05 0c 09 01 a1 01
          15 00 26 ff 00 75 08 95 01 09 e9 81 02
        c0""",
    # A pad whose only axis has a zero range (logical maximum 0), beside X.
    "zerorange": """
        05 01 09 05 a1 01
          15 00 26 ff 00 75 08 95 01 09 30 81 02
          15 00 25 00 75 08 95 01 09 31 81 02
          05 09 19 01 29 01 15 00 25 01 75 01 95 01 81 02
          75 07 95 01 81 03
        c0""",
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, text in DESCRIPTORS.items():
        with open(os.path.join(folder, name + ".desc"), "wb") as out:
            out.write(bytes(int(b, 16) for b in text.split()))


if __name__ == "__main__":
    main()
