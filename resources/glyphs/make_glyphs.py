#!/usr/bin/env python3
"""Writes the button glyphs of the main window as PNG files from the pixel maps below.

Each glyph has a normal picture and a disabled one: the disabled picture is the glyph's dark
pixels in grey with a white copy one pixel down and to the right, the engraved look that
disabled buttons had. Run it again after changing a map: python3 make_glyphs.py
"""
import os
import struct
import zlib

COLOURS = {
    '.': None,
    'k': (0, 0, 0), 'w': (255, 255, 255), 'g': (128, 128, 128), 's': (192, 192, 192),
    'n': (0, 0, 128), 'b': (0, 0, 255), 'y': (255, 255, 0), 'o': (128, 128, 0),
    'r': (128, 0, 0), 'R': (255, 0, 0), 'c': (0, 128, 128), 'C': (0, 255, 255),
    'G': (0, 128, 0), 'l': (0, 255, 0),
}

FONT = """
........................
.kkkkkkkkkkkkkkkkkkkkkk.
.knnnnnnnnnnnnnnnnwswsk.
.knnnnnnnnnnnnnnnnsksgk.
.kkkkkkkkkkkkkkkkkkkkkk.
.kssssssssssssssssssssk.
.kswwwwwwwwwwwwwwwwwwsk.
.kswwwwwkwwwwwwwwwwwwsk.
.kswwwwkkkwwwwwwwwwwwsk.
.kswwwwkwkwwwwwwwwwwwsk.
.kswwwkkwkkwwwwwwwwwwsk.
.kswwwkwwwkwwwRRRwwwwsk.
.kswwkkkkkkkwRwwwRwwwsk.
.kswwkwwwwwkwwwwwRwwwsk.
.kswkkwwwwwkkwRRRRwwwsk.
.kswkwwwwwwwkRwwwRwwwsk.
.kswwwwwwwwwwRwwRRwwwsk.
.kswwwwwwwwwwwRRwRRwwsk.
.kswwwwwwwwwwwwwwwwwwsk.
.kssssssssssssssssssssk.
.kssgggggsssssgggggsssk.
.kssgwwwgsssssgwwwgsssk.
.kkkkkkkkkkkkkkkkkkkkkk.
........................
"""

SAVE = """
................
.kkkkkkkkkkkkkk.
.kcksssssssskck.
.kcksssssssskck.
.kcksssssssskck.
.kcksssssssskck.
.kcksssssssskck.
.kcckkkkkkkkcck.
.kcccccccccccck.
.kcckkkkkkkkcck.
.kcckkkkkkskcck.
.kcckkkkkkskcck.
.kcckkkkkkskcck.
..kkkkkkkkkkkkk.
................
................
"""

CLOSE = """
................
....kkkkkkkkkk..
....kssssssssk..
....ksskwwwwsk..
....ksskwwwwsk..
....ksskwwwwsk..
....ksskwwwwsk..
....ksskwwwwsk..
....ksskwwwwsk..
....kssskkwwsk..
....ksssskkwsk..
....kssssskksk..
....kssssssksk..
..kkkkkkkkkkkkk.
................
................
"""

ABOUT = """
................
.....kkkkkk.....
...kkbbGGbbkk...
..kbbGGGGbbbbk..
..kbGGGGGGbbbk..
.kbbbGGGGbbGGbk.
.kbbbbGGbbbGGbk.
.kbbbbGGbbGGGGk.
.kbbbbbbbGGGGGk.
.kbbbbbbbbGGGbk.
.kbbGGbbbbGGbbk.
..kbGGGbbbbbbk..
..kbbGGbbbbbbk..
...kkbbbbbbkk...
.....kkkkkk.....
................
"""


def parse(art):
    rows = [r for r in art.strip('\n').split('\n')]
    return [[COLOURS[c] for c in r] for r in rows]


def disabled(pixels):
    h, w = len(pixels), len(pixels[0])
    out = [[None] * w for _ in range(h)]
    dark = [[p is not None and sum(p) < 3 * 170 for p in row] for row in pixels]
    for y in range(h):
        for x in range(w):
            if dark[y][x] and y + 1 < h and x + 1 < w:
                out[y + 1][x + 1] = (255, 255, 255)
    for y in range(h):
        for x in range(w):
            if dark[y][x]:
                out[y][x] = (128, 128, 128)
    return out


def write_png(path, pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b''.join(b'\0' + b''.join(bytes(p + (255,)) if p else b'\0\0\0\0' for p in row)
                   for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
           + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, art, size in (('font', FONT, 24), ('save', SAVE, 16), ('close', CLOSE, 16),
                            ('about', ABOUT, 16)):
        pixels = parse(art)
        assert len(pixels) == size and all(len(r) == size for r in pixels), name
        write_png(os.path.join(here, name + '.png'), pixels)
        if name != 'font':
            write_png(os.path.join(here, name + '-disabled.png'), disabled(pixels))


if __name__ == '__main__':
    main()
