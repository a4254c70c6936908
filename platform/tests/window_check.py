#!/usr/bin/env python3
"""Checks a window's picture read back from the X server (xwd) against the frame the machine
drew (a PNG at the mode's own size).

  window_check.py WINDOW.xwd FRAME.png sharp    the frame at the largest whole factor that fits,
                                                4:3 high, black around it; columns are copies
                                                of the frame's, rows lie between the two frame
                                                rows they cover
  window_check.py WINDOW.xwd FRAME.png integer  every pixel is its frame pixel, exactly

Prints the share of output pixels that are blends of two frame pixels."""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    f = struct.unpack(">25I", data[:100])
    header_size, width, height = f[0], f[4], f[5]
    byte_order, bpp, bpl = f[7], f[11], f[12]
    masks = f[14:17]
    ncolors = f[19]
    if bpp != 32:
        sys.exit(f"xwd: {bpp} bits per pixel, expected 32")
    off = header_size + ncolors * 12
    fmt = "<" if byte_order == 0 else ">"
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    rows = []
    for y in range(height):
        line = struct.unpack_from(f"{fmt}{width}I", data, off + y * bpl)
        rows.append([tuple((p & m) >> s for m, s in zip(masks, shifts)) for p in line])
    return width, height, rows


def read_png(path):
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
            if depth != 8 or ctype != 2:
                sys.exit("png: expected 8-bit RGB")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride, prev, rows = width * 3, bytearray(width * 3), []
    for y in range(height):
        ft = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if ft == 1:
                line[i] = (line[i] + a) & 255
            elif ft == 2:
                line[i] = (line[i] + b) & 255
            elif ft == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ft == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pred) & 255
        rows.append([tuple(line[3 * x:3 * x + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def main():
    win_path, frame_path, mode = sys.argv[1:4]
    ww, wh, win = read_xwd(win_path)
    fw, fh, frame = read_png(frame_path)
    # The frame at the largest whole factor that fits (4:3 high unless integer), centred.
    k = 1
    while True:
        n = k + 1
        if n * fw > ww or (n * fh if mode == "integer" else n * fw * 3 // 4) > wh:
            break
        k = n
    rw, rh = k * fw, (k * fh if mode == "integer" else k * fw * 3 // 4)
    x0, y0 = (ww - rw) // 2, (wh - rh) // 2
    blends = bad = 0
    for y in range(wh):
        for x in range(ww):
            if not (x0 <= x < x0 + rw and y0 <= y < y0 + rh) and win[y][x] != (0, 0, 0):
                bad += 1
                if bad <= 5:
                    print(f"pixel {x},{y} = {win[y][x]} outside the frame at {x0},{y0} {rw}x{rh}")
    for y in range(rh):
        if mode == "integer":
            r0 = r1 = y // k
        else:
            # The frame rows the output row covers (at most two when enlarging).
            r0 = min(y * fh // rh, fh - 1)
            r1 = min(((y + 1) * fh - 1) // rh, fh - 1)
        for x in range(rw):
            got, a, b = win[y0 + y][x0 + x], frame[r0][x // k], frame[r1][x // k]
            if got == a or got == b:
                continue
            if all(min(p, q) - 1 <= g <= max(p, q) + 1 for g, p, q in zip(got, a, b)) and mode != "integer":
                blends += 1
                continue
            bad += 1
            if bad <= 5:
                print(f"pixel {x},{y} = {got}: frame column {x // k}, rows {r0}/{r1} are {a}/{b}")
    share = 100.0 * blends / (rw * rh)
    print(f"{rw}x{rh} in {ww}x{wh} from {fw}x{fh} ({mode}, x{k}): {bad} wrong pixels, "
          f"{share:.1f} % row blends")
    sys.exit(1 if bad else 0)


main()
