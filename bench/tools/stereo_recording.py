#!/usr/bin/env python3
"""Writes a stereo 16-bit PCM WAV file of any length without holding it in memory: the header
first, with the sizes the length gives, then the samples one second at a time. The samples are
Gaussian noise from a fixed seed, a part common to both channels and a part of each channel's
own, cycled from eight seconds made once."""

import argparse
import array
import random
import struct
import sys

POOL_SECONDS = 8
MAX_DATA_BYTES = 0xFFFFFFFF - 36


def header(rate, data_bytes):
    block_align = 4
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVE"
            + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * block_align,
                                    block_align, 16)
            + b"data" + struct.pack("<I", data_bytes))


def one_second(generator, rate):
    samples = array.array("h")
    for _ in range(rate):
        common = generator.gauss(0.0, 1500.0)
        for _channel in range(2):
            value = round(common + generator.gauss(0.0, 500.0))
            samples.append(max(-32768, min(32767, value)))
    if sys.byteorder != "little":
        samples.byteswap()
    return samples.tobytes()


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", help="the file to write")
    parser.add_argument("seconds", type=int, help="its length in whole seconds")
    parser.add_argument("--rate", type=int, default=11025, help="sample rate in Hz")
    args = parser.parse_args()
    data_bytes = args.seconds * args.rate * 4
    if args.seconds < 0 or data_bytes > MAX_DATA_BYTES:
        parser.error("the length must be 0 or more and fit a WAV file's 4 GiB")
    generator = random.Random(1)
    pool = [one_second(generator, args.rate) for _ in range(POOL_SECONDS)]
    with open(args.out, "wb") as out:
        out.write(header(args.rate, data_bytes))
        for second in range(args.seconds):
            out.write(pool[second % POOL_SECONDS])


if __name__ == "__main__":
    main()
