#!/usr/bin/env python3
"""Renders a terminal screen captured with `tmux capture-pane -e -p` to a PNG, in the PC's
16 text colours, for the README's picture of the game.

    render_screen.py CAPTURE.ans OUT.png [--cols 80] [--rows 25]

Needs Pillow (Debian: python3-pil) and the DejaVu Sans Mono font (fonts-dejavu-core).
"""
import argparse
import re

from PIL import Image, ImageDraw, ImageFont

# The PC text palette: SGR 30-37 are colours 0-7, 90-97 (or 30-37 with bold) 8-15.
PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
# ANSI colour order (black red green yellow blue magenta cyan white) to PC colour numbers.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
# Line-drawing characters as their arms (up, down, left, right): 1 single, 2 double. Drawn as
# lines, they join from cell to cell as on the PC's screen.
_ARMS = {
    "─": "0011", "│": "1100", "┌": "0101", "┐": "0110", "└": "1001", "┘": "1010",
    "├": "1101", "┤": "1110", "┬": "0111", "┴": "1011", "┼": "1111",
    "═": "0022", "║": "2200", "╔": "0202", "╗": "0220", "╚": "2002", "╝": "2020",
    "╠": "2202", "╣": "2220", "╦": "0222", "╩": "2022", "╬": "2222",
    "╓": "0201", "╖": "0210", "╙": "2001", "╜": "2010", "╒": "0102", "╕": "0120",
    "╘": "1002", "╛": "1020", "╡": "1120", "╞": "1102", "╢": "2210", "╟": "2201",
}
BOX = {ch: tuple(int(a) for a in arms) for ch, arms in _ARMS.items()}
CELL_W, CELL_H = 10, 20
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def parse(text, cols, rows):
    """Cells of (char, fore, back) from the captured lines."""
    cells = [[(" ", 7, 0) for _ in range(cols)] for _ in range(rows)]
    fore, back, bold = 7, 0, False
    for y, line in enumerate(text.split("\n")[:rows]):
        x = 0
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                codes = [int(c) if c else 0 for c in m.group(1).split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fore, back, bold = 7, 0, False
                    elif c == 1:
                        bold = True
                    elif c == 22:
                        bold = False
                    elif 30 <= c <= 37:
                        fore = ANSI_TO_PC[c - 30]
                    elif c == 39:
                        fore = 7
                    elif 40 <= c <= 47:
                        back = ANSI_TO_PC[c - 40]
                    elif c == 49:
                        back = 0
                    elif 90 <= c <= 97:
                        fore = ANSI_TO_PC[c - 90] + 8
                    elif 100 <= c <= 107:
                        back = ANSI_TO_PC[c - 100] + 8
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        n = codes[i + 2]
                        value = n if n < 16 else 7
                        if c == 38:
                            fore = value
                        else:
                            back = value
                        i += 2
                    i += 1
                pos = m.end()
                continue
            ch = line[pos]
            pos += 1
            if ch == "\x1b" or x >= cols:
                continue
            shown = fore + 8 if bold and fore < 8 else fore
            cells[y][x] = (ch, shown, back)
            x += 1
    return cells


def draw_box(draw, arms, left, top, colour):
    up, down, lft, rgt = arms
    cx, cy = left + CELL_W // 2, top + CELL_H // 2
    right, bottom = left + CELL_W - 1, top + CELL_H - 1

    def offsets(kind):
        return (0,) if kind == 1 else (-2, 2)

    # A double arm meets the other arms' outer line; a single one reaches the centre.
    reach_v = 2 if 2 in (lft, rgt) else 0
    reach_h = 2 if 2 in (up, down) else 0
    for d in offsets(up) if up else ():
        draw.line([(cx + d, top), (cx + d, cy + reach_v)], fill=colour)
    for d in offsets(down) if down else ():
        draw.line([(cx + d, cy - reach_v), (cx + d, bottom)], fill=colour)
    for d in offsets(lft) if lft else ():
        draw.line([(left, cy + d), (cx + reach_h, cy + d)], fill=colour)
    for d in offsets(rgt) if rgt else ():
        draw.line([(cx - reach_h, cy + d), (right, cy + d)], fill=colour)


def render(cells, out):
    rows, cols = len(cells), len(cells[0])
    image = Image.new("RGB", (cols * CELL_W, rows * CELL_H), PALETTE[0])
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(FONT, 16)
    for y, row in enumerate(cells):
        for x, (ch, fore, back) in enumerate(row):
            left, top = x * CELL_W, y * CELL_H
            right, bottom = left + CELL_W - 1, top + CELL_H - 1
            draw.rectangle([left, top, right, bottom], fill=PALETTE[back])
            colour = PALETTE[fore]
            # Whole and half blocks are drawn as rectangles, so that they join up.
            blocks = {
                "█": (left, top, right, bottom),
                "▀": (left, top, right, top + CELL_H // 2 - 1),
                "▄": (left, top + CELL_H // 2, right, bottom),
                "▌": (left, top, left + CELL_W // 2 - 1, bottom),
                "▐": (left + CELL_W // 2, top, right, bottom),
            }
            if ch in blocks:
                draw.rectangle(blocks[ch], fill=colour)
            elif ch in BOX:
                draw_box(draw, BOX[ch], left, top, colour)
            elif ch != " ":
                draw.text((left, top + 1), ch, font=font, fill=colour)
    image.save(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("capture")
    ap.add_argument("out")
    ap.add_argument("--cols", type=int, default=80)
    ap.add_argument("--rows", type=int, default=25)
    args = ap.parse_args()
    with open(args.capture, encoding="utf-8", errors="replace") as f:
        text = f.read()
    render(parse(text, args.cols, args.rows), args.out)


if __name__ == "__main__":
    main()
