#!/usr/bin/env python3
"""Writes data/INSTRUCT.DAT: the instructions in the colour markup, in pages of 18 lines.

The game shows each page inside the arena frame from column 4, so a line may hold at most 54
visible characters (the markup codes themselves take no room). Every code character is paired
on its line. Lines end in CR LF; the bytes are CP437 (byte 1 is the face of the side panel's
extra-chance mark, byte 127 the crate, byte 235 a wreck).

Markup used (the same code opens and closes a segment): {..{ yellow headings, @..@ light cyan
keys, ^..^ light red for danger, `..` light green for the crate, ~..~ light blue.

Run: python3 scripts/make_instructions.py
"""

import os
import re

PAGE_LINES = 18
WIDTH = 54
FACE, CRATE, WRECK = "\x01", "\x7f", "\xeb"

PAGES = [
    [
        "{G E A R H U N T{                       ~Instructions 1/5~",
        "",
        "You are trapped in a maze patrolled by robots, the",
        "steel daemons.  The way out of every level is the",
        "^EXIT^ in the middle of the top wall: walk into it and",
        "a new level is laid out, with more robots waiting.",
        "",
        "{Moving{",
        "Press a digit, laid out like the numeric keypad:",
        "     @7@ @8@ @9@     up-left     up      up-right",
        "     @4@ @5@ @6@     left       stay     right",
        "     @1@ @2@ @3@     down-left  down     down-right",
        "The arrow keys work too, and without NumLock so do",
        "the keypad's @Home@, @PgUp@, @End@ and @PgDn@ for the corners.",
        "Sideways you move two columns, up and down one row.",
        "Walls, wrecks and the arena's edge block a step.",
        "Each key is one turn, and so is waiting: after 6",
        "seconds without a key the robots move anyway.",
    ],
    [
        "{Robots{                                ~Instructions 2/5~",
        "",
        "Every turn each robot steps one column sideways and",
        "one row up or down towards you, diagonally when both",
        "are free.  Walls, wrecks, the crate, the EXIT and",
        "other robots stop a robot's step; robots never harm",
        "each other.  You move two columns to their one, so",
        "sideways you can outrun them.",
        "",
        "If a robot steps into you, or you into a robot, you",
        "are ^caught^.  Level 1 has 2 robots, level 2 has 5,",
        "and each level adds one or two more, up to 45.",
        "",
        "{The extra chance{",
        "Once per game a catch is not the end: the level is",
        "laid out afresh with all its robots, and you get at",
        "least 25 shots.  The " + FACE + " beside Ammo shows the chance",
        "is still yours.  Caught without it: ^GAME OVER^.",
    ],
    [
        "{Firing{                                ~Instructions 3/5~",
        "",
        "Press @F@, then a direction: @8@ up, @2@ down, @4@ left or",
        "@6@ right, or an arrow key.  The bolt flies straight",
        "and stops at the first thing in its way:",
        "  a robot, hit anywhere, is destroyed and leaves a",
        "  wreck (" + WRECK * 3 + ") that blocks you and the robots;",
        "  a wreck loses the one piece the bolt hits;",
        "  a wall simply stops it;",
        "  the crate is blown up, with all its shots;",
        "  the EXIT is damaged: see page 5.",
        "",
        "Each shot costs one unit of ammunition; @F@ and @1@, @3@,",
        "@5@, @7@ or @9@ wastes one.  Any other key after @F@, or",
        "6 seconds without one, costs nothing.",
        "",
        "{Ammunition{  You start each game with 50 shots.",
        "With none left, @F@ does nothing.",
    ],
    [
        "{Crates{                                ~Instructions 4/5~",
        "",
        "Some levels hold an ammunition crate, a green `" + CRATE + "`.",
        "Step onto it to add its shots to yours: mostly 10 to",
        "29.  Do not shoot it, or its shots are lost.",
        "",
        "{Scoring{",
        "   @25@  for every robot you destroy",
        "  @100@  for every new level",
        "  @100@  more when you leave a level with no robot left",
        "The extra chance also starts a new level, so a catch",
        "still earns the 100.",
        "",
        "{Other keys{",
        "@R@ redraws the screen and @I@ shows these pages; the",
        "robots do not move.  @Q@ asks whether you quit this",
        "level (@L@), spending the extra chance on a new layout",
        "(GAME OVER without it), or the game (@G@).",
    ],
    [
        "{A warning{                             ~Instructions 5/5~",
        "",
        "^Never shoot the EXIT.^  Once hit it shows ******, and",
        "although you can still leave through it, it stays",
        "damaged for the rest of the game: as soon as no robot",
        "is left in a level, you are trapped inside.  The game",
        "ends there and its score is lost.",
        "",
        "{The Top Ten{",
        "Your score goes to the Top Ten list when you quit the",
        "game with @Q@ and @G@, answer @N@ to play again after",
        "GAME OVER, or your time on the BBS runs out.  See the",
        "list with @H@ at the main menu.",
        "",
        "At the main menu: @S@ starts a game, @I@ shows these",
        "pages, @H@ the high scores, @Q@ returns to the BBS.",
        "",
        "              `Good hunting!`",
    ],
]

CODES = "@^|{}~`"


def visible(line):
    """The characters a caller sees: the line without its markup codes."""
    out = re.sub(r"[*%]{1,2{(?=[" + re.escape(CODES) + "])", "", line)
    return "".join(c for c in out if c not in CODES)


def check(pages):
    for p, page in enumerate(pages, 1):
        assert len(page) == PAGE_LINES, (p, len(page))
        for line in page:
            assert len(visible(line)) <= WIDTH, (p, line, len(visible(line)))
            for code in CODES:
                assert line.count(code) % 2 == 0, (p, line, code)
            assert "\r" not in line and "\n" not in line and "\x1a" not in line


def main():
    check(PAGES)
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "data", "INSTRUCT.DAT")
    lines = [line for page in PAGES for line in page]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))


if __name__ == "__main__":
    main()
