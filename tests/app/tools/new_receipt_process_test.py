#!/usr/bin/python3
"""Every road to a new receipt by key, its typing sent as fast as a barcode
scanner or a keyboard macro sends it, in the program as shipped, driven
from outside with X events only (see program_process_test.py for the
virtual X server and the user's hands).

    new_receipt_process_test.py ZETTELON DOCUMENT_ROWS LOCALE:LOCPATH [SCREENSHOT_DIR]

Under the German locale, three receipts are typed into the entry panel at a
person's pace. Then come the roads to a new receipt, each with the receipt
typed after its key: Enter three times (from "Nr." over "Datum" and "MwSt
Satz" to "Betrag"), the amount, the name, the description, Enter after
each (Enter in the description saves). The road's key and the typing are
sent without any pause between the keys, and then once more with 20 to 50
ms between them:
  - Alt+N ("&Neu") and Alt+K ("Dupli&kat"; the typing replaces the copied
    values);
  - after a cell of the grid was given a text its field refuses ("123,45"
    in "Nr", "1,234.56" in "Betrag": F2, Ctrl+A, the text, Enter; the box
    that says so answered with Enter): Esc, then Alt+N or Alt+K;
  - after a refused cell, Alt+N with the refused text still in the cell:
    the box that says so again is answered, then the typing follows;
  - the navigator's "Neuer Datensatz" by a click;
  - after a refused cell, Esc, then Insert in the grid and the amount typed
    into the new row's "Betrag" cell, saved by Up.
After each road the document (read by DOCUMENT_ROWS while the program runs)
holds the receipts before it byte for byte unchanged and one new receipt
with what was typed, and the counter has given exactly one number for it.
"""
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_process_test as proc  # noqa: E402
from Xlib import X  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

# The colour of the grid's current cell (the style's selection colour).
HIGHLIGHT = bytes((48, 140, 198))


def document(rows_tool, path):
    """The receipts ("Nr|Name|Bezeichnung|Betrag") and the counter."""
    done = subprocess.run([rows_tool, path], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise proc.Failure("the document could not be read:\n" + done.stderr.decode("utf-8", "replace"))
    lines = done.stdout.decode("utf-8").splitlines()
    return lines[:-1], int(lines[-1].split("|")[1])


def current_cell(screen, main):
    """The centre of the grid's current cell on the screen, once two looks a
    moment apart find it in the same place (the grid has drawn the last
    change)."""
    last = [None]

    def settled():
        at, last[0] = last[0], highlighted_cell(screen, main)
        time.sleep(0.2)
        return at if at is not None and at == last[0] else None

    return proc.wait_for("the grid's current cell", settled)


def highlighted_cell(screen, main):
    """The first block of the selection colour large enough to be a cell."""
    width, height, rows = screen.grab(main)

    def is_cell(x, y):
        return all(rows[y + dy][(x + dx) * 3:(x + dx) * 3 + 3] == HIGHLIGHT for dy in (0, 6, 12) for dx in (0, 10, 20))

    for y in range(0, height - 13, 2):
        row = rows[y]
        for x in range(0, width - 21, 2):
            if row[x * 3:x * 3 + 3] == HIGHLIGHT and is_cell(x, y):
                at = main.translate_coords(screen.root, 0, 0)
                return -at.x + x + 10, -at.y + y + 6
    return None


def new_record_button(screen, main):
    """The centre of the navigator's "Neuer Datensatz" on the screen, found
    by its icon, the style's blank page: a column of white 14 pixels high
    with a white bottom edge, around a light grey gradient."""
    width, height, rows = screen.grab(main)
    white = b"\xff\xff\xff"

    def pixel(x, y):
        return rows[y][x * 3:x * 3 + 3]

    def page(x, y):
        return (all(pixel(x, y + d) == white for d in range(14)) and all(pixel(x + d, y + 13) == white for d in range(12))
                and all(0xd8 <= min(pixel(x + i, y + j)) and max(pixel(x + i, y + j)) < 0xff
                        for i in range(1, 8) for j in range(5, 12)))

    for y in range(height - 14):
        for x in range(width - 12):
            if pixel(x, y) == white and page(x, y):
                at = main.translate_coords(screen.root, 0, 0)
                return -at.x + x + 6, -at.y + y + 7
    raise proc.Failure("the navigator's \"Neuer Datensatz\" was not found on the screen")


def click(screen, x, y):
    xtest.fake_input(screen.d, X.MotionNotify, x=int(x), y=int(y))
    xtest.fake_input(screen.d, X.ButtonPress, 1)
    xtest.fake_input(screen.d, X.ButtonRelease, 1)
    screen.d.sync()
    time.sleep(0.3)


def keys(screen, *names):
    for name in names:
        screen.key(name)
        time.sleep(0.15)


def answer_box(screen, main, shot=None):
    """Waits for the box of a refusal (saved as the PNG file `shot` when
    given) and answers it with Enter; the main window gets the keyboard
    back, as a window manager gives it."""
    box = proc.wait_for("the box of the refusal", lambda: screen.window_titled("Fehler", exact=True))
    drawn = proc.drawn(screen, box, "the box of the refusal")
    if shot:
        proc.save_png(shot, *drawn)

    def press_ok():
        screen.focus(box)
        screen.key("Return")

    proc.until("the box to close", lambda: screen.window_titled("Fehler", exact=True) is None, press_ok)
    screen.focus(main)


def refuse_cell(screen, main, column_key, text, shot=None):
    """The last receipt's cell in the grid, given a text its field refuses."""
    screen.focus(main)
    click(screen, *current_cell(screen, main))
    keys(screen, column_key, "F2")
    screen.key("a", "Control_L")
    screen.type(text)
    screen.key("Return")
    answer_box(screen, main, shot)


def type_receipt(screen, amount, name, text):
    """Into the entry panel from "Nr.": Enter to "Betrag", then the fields;
    Enter in the description saves."""
    keys(screen, "Return", "Return", "Return")
    for value in (amount, name, text):
        screen.type(value)
        keys(screen, "Return")


def expect(rows_tool, path, receipts, counter, road):
    """The document holds `receipts` and the counter stands at `counter`."""
    def holds():
        found = document(rows_tool, path)
        return found if found == (receipts, counter) else None

    try:
        proc.wait_for("the saved receipts", holds, limit=10)
    except proc.Failure:
        found = document(rows_tool, path)
        raise proc.Failure("%s: the document holds %s, counter %d; expected %s, counter %d"
                           % (road, found[0], found[1], receipts, counter))


def run(program, rows_tool, locale, locpath, shots):
    work = proc.tempfile.mkdtemp(prefix="zetneu")
    server = zettelon = None
    try:
        server, name = proc.start_xvfb()
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, DISPLAY=name, QT_QPA_PLATFORM="xcb", LC_ALL=locale,
                   LANG=locale, LOCPATH=locpath,
                   LSAN_OPTIONS="suppressions=" + os.path.join(proc.HERE, "qt_leaks.supp"))
        err_path = os.path.join(work, "stderr.txt")
        with open(err_path, "wb") as err:
            zettelon = subprocess.Popen([program], env=env, cwd=work, stdin=subprocess.DEVNULL, stdout=err, stderr=err)
        screen = proc.Screen(name)
        main = proc.wait_for("the main window", lambda: screen.window_titled(proc.MAIN_CAPTION), proc.START_LIMIT)
        proc.drawn(screen, main, "the main window")
        path = os.path.join(home, "Brisa Zettelon", "zettelon.vt2")

        receipts = []
        screen.focus(main)
        for number, (amount, who) in enumerate((("10", "Anna"), ("20", "Bert"), ("30", "Carl")), 1):
            screen.key("n", "Alt_L")
            time.sleep(0.5)
            type_receipt(screen, amount, who, who + " Zweck")
            receipts.append("%d|%s|%s Zweck|%s.00" % (number, who, who, amount))
        expect(rows_tool, path, receipts, 4, "the first three receipts")

        alt_n, alt_k = ("n", "Alt_L"), ("k", "Alt_L")
        roads = (("Alt+N", None, [alt_n]),
                 ("Alt+K", None, [alt_k]),
                 ("Nr refused, Esc, Alt+N", ("Home", "123,45"), [("Escape", None), alt_n]),
                 ("Betrag refused, Esc, Alt+K", ("End", "1,234.56"), [("Escape", None), alt_k]),
                 ("Nr refused, Alt+N", ("Home", "123,45"), [alt_n, "the refusal again"]),
                 ("the navigator", None, ["Neuer Datensatz"]),
                 ("Nr refused, Esc, Insert in the grid", ("Home", "123,45"), [("Escape", None), ("Insert", None)]))
        paces = random.Random(81)
        for pace, pause in (("no pause", lambda: 0), ("20-50 ms", lambda: paces.uniform(0.02, 0.05))):
            for road, refused, keys in roads:
                if refused:
                    shot = os.path.join(shots, "refused_%s.png" % refused[0]) if shots else None
                    refuse_cell(screen, main, *refused, shot=shot)
                number = len(receipts) + 1
                amount, who, what = str(40 + number), "S%d" % number, "speed %d" % number
                if keys[-1] == ("Insert", None):
                    typing = [("End", None)] + screen.strokes(amount) + [("Return", None), ("Up", None)]
                    receipts.append("%d|||%s.00" % (number, amount))
                else:
                    typing = [("Return", None)] * 3
                    for text in (amount, who, what):
                        typing += screen.strokes(text) + [("Return", None)]
                    receipts.append("%d|%s|%s|%s.00" % (number, who, what, amount))
                screen.focus(main)
                for key in keys:
                    if key == "the refusal again":
                        # The cell's text is settled first: refused again, and
                        # said so; the keys typed after the answer follow at pace.
                        answer_box(screen, main)
                    elif key == "Neuer Datensatz":
                        click(screen, *new_record_button(screen, main))
                    else:
                        screen.key(*key)
                        time.sleep(pause())
                for key in typing:
                    screen.key(*key)
                    time.sleep(pause())
                expect(rows_tool, path, receipts, number + 1, "%s, %s" % (road, pace))
        if shots:
            proc.save_png(os.path.join(shots, "new_receipt_at_speed.png"), *screen.grab(main))
        screen.close(main)
        proc.finish(zettelon, err_path)
    finally:
        proc.clean_up(zettelon, server, work)


def main():
    args = sys.argv[1:]
    if len(args) < 3:
        sys.exit(__doc__)
    locale, _, locpath = args[2].partition(":")
    locpath = os.path.abspath(locpath)
    if not os.path.exists(os.path.join(locpath, locale, "LC_CTYPE")):
        print("SKIPPED: the locale %s could not be compiled" % locale)
        sys.exit(proc.SKIPPED)
    shots = args[3] if len(args) > 3 else os.environ.get("ZET_SCREENSHOT_DIR", "")
    try:
        run(os.path.abspath(args[0]), os.path.abspath(args[1]), locale, locpath, shots)
    except proc.Failure as failure:
        print("FAILED:", failure)
        print("0 passed, 1 failed")
        sys.exit(1)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
