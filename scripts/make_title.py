#!/usr/bin/env python3
"""Draws the title picture data/GRHUNT11.DAT: CP437 ANSI, rows 1-23, columns 1-79.

Every row is written whole from column 1 after a cursor position (ESC[row;1H), so the picture
does not depend on what the screen held before; nothing is written to column 80 or below row
23, and the file holds no line ends, so the screen never wraps or scrolls. The only sequences
are cursor positions and colour settings.

Run: python3 scripts/make_title.py  (writes data/GRHUNT11.DAT beside this script's folder)
"""

import math
import os

ROWS, COLS = 23, 79

# PC colours 0-15; 0-7 may also be backgrounds.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)
ANSI_OF = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour order to ANSI colour order

# CP437 bytes.
FULL, UPPER, LOWER = 0xDB, 0xDF, 0xDC
SHADE1, SHADE2 = 0xB0, 0xB1
H2, V2, TL2, TR2, BL2, BR2 = 0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC
H1 = 0xC4
LEFT_T2, RIGHT_T2 = 0xB5, 0xC6  # joins of a single-line title into a double frame: ╡ ╞


class Screen:
    def __init__(self):
        self.cells = [[(0x20, GREY, BLACK, False) for _ in range(COLS)] for _ in range(ROWS)]

    def put(self, row, col, ch, fore, back=BLACK, blink=False):
        assert 1 <= row <= ROWS and 1 <= col <= COLS, (row, col)
        assert back < 8
        self.cells[row - 1][col - 1] = (ch, fore, back, blink)

    def blink(self, row, col):
        ch, fore, back, _ = self.cells[row - 1][col - 1]
        self.cells[row - 1][col - 1] = (ch, fore, back, True)

    def text(self, row, col, s, fore, back=BLACK):
        for i, c in enumerate(s.encode("cp437") if isinstance(s, str) else s):
            self.put(row, col + i, c, fore, back)

    def centre(self, row, s, fore, back=BLACK):
        n = len(s)
        self.text(row, 1 + (COLS - n) // 2 + 1, s, fore, back)

    def pixels(self, top_row, left_col, grid):
        """Draws a picture of coloured pixels, two pixel rows per text row (half blocks).

        grid: list of rows, each a list of colours or None (empty)."""
        for y in range(0, len(grid), 2):
            upper = grid[y]
            lower = grid[y + 1] if y + 1 < len(grid) else [None] * len(upper)
            for x in range(len(upper)):
                t, b = upper[x], lower[x]
                row, col = top_row + y // 2, left_col + x
                if t is None and b is None:
                    continue
                if t == b:
                    self.put(row, col, FULL, t)
                elif b is None:
                    self.put(row, col, UPPER, t)
                elif t is None:
                    self.put(row, col, LOWER, b)
                elif b < 8:
                    self.put(row, col, UPPER, t, b)
                elif t < 8:
                    self.put(row, col, LOWER, b, t)
                else:  # two bright colours: the lower one in its dark form
                    self.put(row, col, UPPER, t, b - 8)

    def ansi(self):
        out = bytearray()
        esc = b"\x1b["
        for r in range(ROWS):
            out += esc + b"%d;1H" % (r + 1)
            current = None
            for ch, fore, back, blink in self.cells[r]:
                attr = (fore, back, blink)
                if attr != current:
                    bold = b"1;" if fore >= 8 else b""
                    flash = b"5;" if blink else b""
                    out += esc + b"0;" + bold + flash
                    out += b"3%d;4%dm" % (ANSI_OF[fore & 7], ANSI_OF[back])
                    current = attr
                out.append(ch)
        # Colours back to normal, the cursor on the last row of the picture.
        out += esc + b"0m" + esc + b"23;1H"
        return bytes(out)


# ---- The logo: block letters 7 pixels wide and 10 tall, with a drop shadow.

LETTERS = {
    "G": [".######", "#######", "##.....", "##.....", "##..###",
          "##..###", "##...##", "##...##", "#######", ".######"],
    "E": ["#######", "#######", "##.....", "##.....", "######.",
          "######.", "##.....", "##.....", "#######", "#######"],
    "A": [".#####.", "#######", "##...##", "##...##", "#######",
          "#######", "##...##", "##...##", "##...##", "##...##"],
    "R": ["######.", "#######", "##...##", "##...##", "######.",
          "#####..", "##.###.", "##..###", "##...##", "##...##"],
    "H": ["##...##", "##...##", "##...##", "##...##", "#######",
          "#######", "##...##", "##...##", "##...##", "##...##"],
    "U": ["##...##", "##...##", "##...##", "##...##", "##...##",
          "##...##", "##...##", "##...##", "#######", ".#####."],
    "N": ["###..##", "###..##", "####.##", "####.##", "##.####",
          "##.####", "##..###", "##..###", "##...##", "##...##"],
    "T": ["#######", "#######", "..###..", "..###..", "..###..",
          "..###..", "..###..", "..###..", "..###..", "..###.."],
}


def logo(word, gap):
    width = len(word) * 7 + (len(word) - 1) * gap + 1
    height = 11
    mask = [[False] * width for _ in range(height)]
    for i, letter in enumerate(word):
        x0 = i * (7 + gap)
        for y, line in enumerate(LETTERS[letter]):
            for x, c in enumerate(line):
                if c == "#":
                    mask[y][x0 + x] = True
    # Bright metal at the top, darker towards the bottom; a blue shadow down and right.
    shade = [WHITE] * 4 + [LCYAN] * 4 + [CYAN] * 2
    grid = [[None] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            if y < 10 and mask[y][x]:
                grid[y][x] = shade[y]
            elif y > 0 and x > 0 and mask[y - 1][x - 1]:
                grid[y][x] = BLUE
    return grid


# ---- A gear: eight teeth around a ring around a hub, in pixels.

def gear(colour, ring_colour, radius=9.5, body=6.8, hole=2.6, teeth=8):
    size = int(2 * radius) + 1
    c = (size - 1) / 2
    grid = [[None] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy)
            # Position within one tooth's period, 0.5 at the tooth's middle (teeth on the axes).
            period = ((math.atan2(dy, dx) + math.pi / teeth) * teeth / (2 * math.pi)) % 1.0
            taper = max(0.0, (r - body) / (radius - body))
            in_tooth = abs(period - 0.5) < 0.30 - 0.08 * taper
            if r <= hole:
                continue
            if r <= hole + 1.3:
                grid[y][x] = ring_colour
            elif r <= body or (r <= radius + 0.25 and in_tooth):
                grid[y][x] = colour
    return grid


# ---- The robot, a larger cousin of the ones in the game.

ROBOT = [
    ".......rr.......",
    ".......GG.......",
    "...GGGGGGGGGG...",
    "...GWWWWWWWWG...",
    "...GWRRWWRRWG...",
    "...GWRRWWRRWG...",
    "...GWWWWWWWWG...",
    "...GWBBBBBBWG...",
    "...GGGGGGGGGG...",
    ".....GGGGGG.....",
    ".GGGGGGGGGGGGGG.",
    "GG.GWWWWWWWWG.GG",
    "GG.GWyWcWmWWG.GG",
    "GG.GWWWWWWWWG.GG",
    "WW.GGGGGGGGGG.WW",
    "....DDD..DDD....",
    "....DDD..DDD....",
    "..DDDDD..DDDDD..",
]
ROBOT_COLOURS = {"r": LRED, "G": GREY, "W": WHITE, "R": LRED, "B": BLUE, "y": YELLOW,
                 "c": LCYAN, "m": LMAGENTA, "D": DGREY, ".": None}


def robot():
    return [[ROBOT_COLOURS[c] for c in line] for line in ROBOT]


def draw():
    s = Screen()
    # Frame: a double line in light blue with the credit set into its lower edge.
    s.put(1, 1, TL2, LBLUE)
    s.put(1, COLS, TR2, LBLUE)
    s.put(22, 1, BL2, LBLUE)
    s.put(22, COLS, BR2, LBLUE)
    for col in range(2, COLS):
        s.put(1, col, H2, LBLUE)
        s.put(22, col, H2, LBLUE)
    for row in range(2, 22):
        s.put(row, 1, V2, LBLUE)
        s.put(row, COLS, V2, LBLUE)

    s.pixels(3, 5, logo("GEARHUNT", 2))

    s.centre(10, "Steel daemons infest the maze.  Find the EXIT before they find you.", LRED)

    s.pixels(11, 4, robot())
    s.blink(11, 11)  # the antenna's lamp
    s.blink(11, 12)
    s.pixels(11, 58, gear(YELLOW, BROWN))

    # The middle: what the caller is in for, with the game's own figures.
    lines = [
        (12, [("Move on the keypad ", GREY), ("1", YELLOW), ("-", GREY), ("9", YELLOW)]),
        (13, [("Fire with ", GREY), ("F", YELLOW), (" and a direction", GREY)]),
        (14, [("Turn robots into ", GREY), ("wrecks", LRED)]),
        (15, [("Grab ammo ", GREY), ("crates", LGREEN), (" on the way", GREY)]),
        (16, [("Escape through the ", GREY), ("EXIT", LRED), (" up top", GREY)]),
    ]
    for row, parts in lines:
        n = sum(len(t) for t, _ in parts)
        col = 40 - n // 2
        for t, colour in parts:
            s.text(row, col, t, colour)
            col += len(t)

    # The player firing at a robot, as they look in the arena.
    s.put(18, 31, 0x01, WHITE)
    s.text(19, 30, "-", WHITE)
    s.put(19, 31, 0xB1, LRED)
    s.text(19, 32, "-", WHITE)
    s.text(20, 30, "/ \\", WHITE)
    s.text(19, 35, bytes([0xC4]) * 6, MAGENTA)  # a bolt on its way
    s.put(18, 46, 0xE9, LBLUE)
    s.text(19, 45, bytes([0x11, 0xF0, 0x10]), LBLUE, GREY)
    s.text(20, 45, bytes([0x99] * 3), DGREY)
    s.put(20, 38, 0x7F, GREEN)  # an ammunition crate

    credit = " Gearhunt  Version 1.1 "
    col = 1 + (COLS - len(credit) - 2) // 2 + 1
    s.put(22, col - 1, LEFT_T2, LBLUE)
    s.text(22, col, credit, YELLOW, BLUE)
    s.put(22, col + len(credit), RIGHT_T2, LBLUE)

    prompt = [("Press ", GREY), ("SPACE", WHITE), (" to enter the maze", GREY)]
    n = sum(len(t) for t, _ in prompt)
    col = 1 + (COLS - n) // 2 + 1
    for t, colour in prompt:
        s.text(23, col, t, colour)
        col += len(t)
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "data", "GRHUNT11.DAT")
    with open(path, "wb") as f:
        f.write(draw().ansi())


if __name__ == "__main__":
    main()
