#!/usr/bin/python3
""""Neu" by its key after a refused cell of the receipt grid, in the program
as shipped, driven from outside with X events only (see
program_process_test.py for the virtual X server and the user's hands).

    new_receipt_process_test.py ZETTELON DOCUMENT_ROWS LOCALE:LOCPATH [SCREENSHOT_DIR]

Under the German locale, three receipts are typed into the entry panel.
Then, on the last receipt, a cell of the grid is given a text its field
refuses ("123,45" in "Nr", "1,234.56" in "Betrag": F2, Ctrl+A, the text,
Enter); the box that says so is answered with Enter; then come the roads
to a new receipt by key:
  - Esc, then Alt+N ("&Neu"), then the receipt typed field after field
    (Enter three times, the amount, the name, the description, Enter after
    each: Enter in the description saves);
  - the same after a refused "Betrag";
  - Alt+N with the refused text still in the cell (the box that says so
    again is answered), then the receipt typed;
  - Esc, then Insert in the grid, then the amount typed into the new row's
    "Betrag" cell; closing the window saves it.
After each road the document (read by DOCUMENT_ROWS while the program runs)
holds the receipts before it unchanged and one new receipt with what was
typed, and the counter has given exactly one number for it.
"""
import os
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


def answer_box(screen, main):
    """Waits for the box of a refusal and answers it with Enter; the main
    window gets the keyboard back, as a window manager gives it."""
    box = proc.wait_for("the box of the refusal", lambda: screen.window_titled("Fehler", exact=True))
    proc.drawn(screen, box, "the box of the refusal")

    def press_ok():
        screen.focus(box)
        screen.key("Return")

    proc.until("the box to close", lambda: screen.window_titled("Fehler", exact=True) is None, press_ok)
    screen.focus(main)


def refuse_cell(screen, main, column_key, text):
    """The last receipt's cell in the grid, given a text its field refuses."""
    screen.focus(main)
    click(screen, *current_cell(screen, main))
    keys(screen, column_key, "F2")
    screen.key("a", "Control_L")
    screen.type(text)
    screen.key("Return")
    answer_box(screen, main)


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

        roads = (("Home", "123,45", True, "Nr refused, Esc, Alt+N"),
                 ("End", "1,234.56", True, "Betrag refused, Esc, Alt+N"),
                 ("Home", "123,45", False, "Nr refused, Alt+N"))
        for column_key, text, escape, road in roads:
            refuse_cell(screen, main, column_key, text)
            if escape:
                screen.key("Escape")
            screen.key("n", "Alt_L")
            if not escape:
                # The cell's text is settled first: refused again, and said so.
                answer_box(screen, main)
            time.sleep(0.5)
            number = len(receipts) + 1
            type_receipt(screen, "77", "NEU%d" % number, "neu %d" % number)
            receipts.append("%d|NEU%d|neu %d|77.00" % (number, number, number))
            expect(rows_tool, path, receipts, number + 1, road)
            if shots:
                proc.save_png(os.path.join(shots, "new_receipt_%d.png" % number), *screen.grab(main))

        # Insert in the grid, then the amount typed into the new row.
        refuse_cell(screen, main, "Home", "123,45")
        screen.key("Escape")
        keys(screen, "Insert", "End")
        screen.type("88")
        keys(screen, "Return")
        if shots:
            proc.save_png(os.path.join(shots, "new_receipt_in_grid.png"), *screen.grab(main))
        screen.close(main)
        proc.finish(zettelon, err_path)
        number = len(receipts) + 1
        receipts.append("%d|||88.00" % number)
        expect(rows_tool, path, receipts, number + 1, "Nr refused, Esc, Insert in the grid")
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
