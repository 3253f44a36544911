#!/usr/bin/python3
"""The program as shipped, as a process a user starts.

    program_process_test.py ZETTELON [SCREENSHOT_DIR]
    program_process_test.py --locale NAME[:LOCPATH] ZETTELON [SCREENSHOT_DIR]

Starts the built `zettelon` on a virtual X server of its own (Xvfb on a free
display) with a fresh home and no XDG folders, and checks as a user would,
from outside the process, with X events only:
  - the main window appears, and a screenshot of it is not blank;
  - a receipt typed into the entry panel with the keyboard, Enter after
    each field, its amount with the decimal separator the locale does not
    use ("123,45" under C.UTF-8, "123.45" under the German locales), is
    saved with the amount meant: the PDF that "PDF erstellen" writes through
    its save dialog shows it in the locale's form (pdftotext reads it);
    under de_DE "12.500", typed first, is refused in a box of its own (it
    reads as 12500 and as 12,5) and neither reading is saved;
  - "Datenbank komprimieren", chosen in the menu by the keyboard, shows its
    message box "Informationen" (a window of its own, not a line on
    standard error);
  - "Info..." in the menu "Hilfe" shows the about box centred on the main
    window, at its first showing;
  - closing the main window (the window manager's close request) ends the
    program with exit code 0, with no sanitizer report.
The program runs under the process's locale, or under --locale NAME (LC_ALL),
found in LOCPATH when given (the locales the build compiles for the tests);
with --locale only the receipt is walked. The screenshots go to
SCREENSHOT_DIR (or ZET_SCREENSHOT_DIR) when given. Needs Xvfb, python3-xlib
(the X protocol and its XTEST input), python3-png and pdftotext. Every wait
is for a condition, with a generous limit for slow sanitizer builds.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import png
from Xlib import X, XK, display, protocol
from Xlib.ext import xtest

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN_CAPTION = "Brisa Zettelon   ["
START_LIMIT = 180  # seconds: a sanitizer build on a busy two-core machine
STEP_LIMIT = 60
SKIPPED = 77  # the exit code CTest takes for a skipped test


class Failure(Exception):
    pass


def wait_for(what, condition, limit=STEP_LIMIT, interval=0.05):
    """Polls `condition` until it gives something true; fails after `limit`."""
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def until(what, done, act, patience=3):
    """Acts, then waits for `done`; acts again only when `patience` seconds
    passed without it (a key pressed before the window had the keyboard)."""
    last = [None]

    def step():
        if done():
            return True
        if last[0] is None or time.monotonic() - last[0] > patience:
            act()
            last[0] = time.monotonic()
        return False

    wait_for(what, step)


def start_xvfb():
    """Xvfb on a display it picks itself (-displayfd); (process, display name)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + STEP_LIMIT
    while not number.endswith(b"\n"):
        if time.monotonic() > deadline or server.poll() is not None:
            server.kill()
            raise Failure("Xvfb did not start")
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


class Screen:
    """The X display as a user's eyes and hands."""

    def __init__(self, name):
        self.d = display.Display(name)
        self.root = self.d.screen().root
        self.wm_protocols = self.d.intern_atom("WM_PROTOCOLS")
        self.wm_delete = self.d.intern_atom("WM_DELETE_WINDOW")

    def windows(self):
        """The viewable top-level windows: [(window, title, override_redirect)]."""
        found = []
        for w in self.root.query_tree().children:
            try:
                attributes = w.get_attributes()
                if attributes.map_state != X.IsViewable:
                    continue
                found.append((w, w.get_wm_name() or "", bool(attributes.override_redirect)))
            except Exception:  # the window went away meanwhile
                continue
        return found

    def window_titled(self, prefix, exact=False):
        for w, title, _ in self.windows():
            if title == prefix or (not exact and title.startswith(prefix)):
                return w
        return None

    def centre(self, window):
        """The window's centre on the screen."""
        g = window.get_geometry()
        at = window.translate_coords(self.root, 0, 0)
        return -at.x + g.width / 2, -at.y + g.height / 2

    def popups(self):
        return {w.id for w, _, override in self.windows() if override}

    def grab(self, window):
        """The window's pixels as rows of RGB bytes."""
        g = window.get_geometry()
        at = window.translate_coords(self.root, 0, 0)
        image = self.root.get_image(-at.x, -at.y, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        rows = []
        for y in range(g.height):
            line = image.data[y * g.width * 4:(y + 1) * g.width * 4]
            row = bytearray(g.width * 3)
            row[0::3] = line[2::4]
            row[1::3] = line[1::4]
            row[2::3] = line[0::4]
            rows.append(bytes(row))
        return g.width, g.height, rows

    def focus(self, window):
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()

    def key(self, name, modifier=None):
        """Presses and releases a key (with a held modifier) through XTEST."""
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        held = self.d.keysym_to_keycode(XK.string_to_keysym(modifier)) if modifier else None
        if held:
            xtest.fake_input(self.d, X.KeyPress, held)
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        if held:
            xtest.fake_input(self.d, X.KeyRelease, held)
        self.d.sync()

    def strokes(self, text):
        """The keys that type the text: [(key, modifier or None)], with
        Shift where the keyboard needs it."""
        names = {"/": "slash", ".": "period", ",": "comma", "_": "underscore", "-": "minus", " ": "space"}
        keys = []
        for ch in text:
            sym = XK.string_to_keysym(names.get(ch, ch))
            code = self.d.keysym_to_keycode(sym)
            if not code:
                raise Failure("no key types %r" % ch)
            shifted = self.d.keycode_to_keysym(code, 0) != sym
            keys.append((names.get(ch, ch), "Shift_L" if shifted else None))
        return keys

    def type(self, text):
        """Types the text key by key."""
        for name, modifier in self.strokes(text):
            self.key(name, modifier)

    def close(self, window):
        """What a window manager's close button sends."""
        event = protocol.event.ClientMessage(window=window, client_type=self.wm_protocols,
                                             data=(32, [self.wm_delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.d.sync()


def not_blank(width, height, rows):
    """A drawn window: several colours, none covering nearly all of it."""
    counts = {}
    for row in rows[::4]:
        for x in range(0, width * 3, 12):
            pixel = row[x:x + 3]
            counts[pixel] = counts.get(pixel, 0) + 1
    total = sum(counts.values())
    return len(counts) >= 8 and max(counts.values()) < 0.9 * total


def save_png(path, width, height, rows):
    with open(path, "wb") as f:
        png.Writer(width, height, greyscale=False).write(f, rows)


def drawn(screen, window, what):
    """Waits until the window shows more than a blank area; its pixels."""
    result = {}

    def ready():
        shot = screen.grab(window)
        if not_blank(*shot):
            result["shot"] = shot
            return True
        return False

    wait_for(what + " drawn", ready)
    return result["shot"]


def pdf_text(path):
    """The text pdftotext reads from a finished PDF file, else None."""
    if not os.path.exists(path):
        return None
    done = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True)
    return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None


def receipt_amount(screen, main, work, decimal, shots):
    """Types a receipt whose amount has the decimal separator the locale does
    not use (its own is `decimal`), field after field with Enter (Enter in
    the description saves it), then writes its PDF with "PDF erstellen" and
    checks that it shows the amount meant, not one 100 times as large."""
    typed = "123" + ("." if decimal == "," else ",") + "45"
    shown, wrong = "123" + decimal + "45", ["345" + decimal + "00"]
    screen.focus(main)
    screen.key("n", "Alt_L")  # "&Neu": a new receipt, the cursor in "Nr."
    time.sleep(0.5)
    for _ in range(3):  # "Nr.", "Datum", "MwSt Satz": on to "Betrag"
        screen.key("Return")
    if decimal == ",":
        ambiguous_amount(screen, main, shots)
        wrong += ["12,50", "12.500,00"]
    for text in (typed, "Hans", "Miete"):
        screen.type(text)
        screen.key("Return")
    if shots:
        save_png(os.path.join(shots, "program_receipt.png"), *screen.grab(main))
    pdf = os.path.join(work, "beleg.pdf")
    until("the save dialog of \"PDF erstellen\"", lambda: screen.window_titled("Speichern unter"),
          lambda: (screen.focus(main), screen.key("p", "Alt_L")))
    dialog = screen.window_titled("Speichern unter")
    drawn(screen, dialog, "the save dialog")
    screen.focus(dialog)
    screen.key("a", "Control_L")
    screen.type(pdf)
    screen.key("Return")
    text = wait_for("the receipt's PDF", lambda: pdf_text(pdf))
    if shown not in text or any(w in text for w in wrong):
        raise Failure("the amount typed as %r is not saved as %r:\n%s" % (typed, shown, text))


def ambiguous_amount(screen, main, shots):
    """Types "12.500" into "Betrag" under German settings: twelve thousand
    five hundred, or twelve and a half with the keypad's point? The program
    says it cannot tell, in a box of its own, and keeps the text for
    mending; then the field's text is selected for the next typing."""
    screen.type("12.500")
    screen.key("Return")
    box = wait_for("the box refusing \"12.500\"", lambda: screen.window_titled("Fehler", exact=True))
    shot = drawn(screen, box, "the box refusing \"12.500\"")
    if shots:
        save_png(os.path.join(shots, "program_two_readings.png"), *shot)

    def press_ok():
        screen.focus(box)
        screen.key("Return")

    until("the refusal to close", lambda: screen.window_titled("Fehler", exact=True) is None, press_ok)
    screen.focus(main)
    screen.key("a", "Control_L")


def run(program, shots, locale=None, locpath=None):
    work = tempfile.mkdtemp(prefix="zetproc")
    server = None
    zettelon = None
    try:
        server, name = start_xvfb()
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k not in ("Velnorad_Doc", "Velnorad_Dat")}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, DISPLAY=name, QT_QPA_PLATFORM="xcb",
                   LSAN_OPTIONS="suppressions=" + os.path.join(HERE, "qt_leaks.supp"))
        if locale:
            env.update(LC_ALL=locale, LANG=locale)
            if locpath:
                env["LOCPATH"] = locpath
        # The locales the test meets: de_DE writes a decimal comma, C and
        # de_CH a decimal point.
        decimal = "," if (env.get("LC_ALL") or env.get("LC_NUMERIC") or env.get("LANG") or "").startswith("de_DE") else "."
        err_path = os.path.join(work, "stderr.txt")
        with open(err_path, "wb") as err:
            zettelon = subprocess.Popen([program], env=env, cwd=work, stdin=subprocess.DEVNULL,
                                        stdout=err, stderr=err)
        screen = Screen(name)

        main = wait_for("the main window", lambda: screen.window_titled(MAIN_CAPTION), START_LIMIT)
        width, height, rows = drawn(screen, main, "the main window")
        if shots:
            save_png(os.path.join(shots, "program_main_window.png"), width, height, rows)

        receipt_amount(screen, main, work, decimal, shots)
        if locale:
            screen.close(main)
            return finish(zettelon, err_path)

        # The menu opens once the window has the keyboard; until then Alt+D
        # goes nowhere.
        before = screen.popups()
        screen.focus(main)

        until("the menu \"Datei\"", lambda: screen.popups() - before, lambda: screen.key("d", "Alt_L"))
        for _ in range(6):  # "Neu..." is chosen; six down is "Datenbank komprimieren"
            screen.key("Down")
        screen.key("Return")
        box = wait_for("the message box \"Informationen\"", lambda: screen.window_titled("Informationen"))
        width, height, rows = drawn(screen, box, "the message box")
        if shots:
            save_png(os.path.join(shots, "program_message_box.png"), width, height, rows)

        def press_ok():
            screen.focus(box)
            screen.key("Return")

        until("the message box to close", lambda: screen.window_titled("Informationen") is None, press_ok)

        # "&Info..." by its mnemonic in the menu "&Hilfe".
        before = screen.popups()
        screen.focus(main)
        until("the menu \"Hilfe\"", lambda: screen.popups() - before, lambda: screen.key("h", "Alt_L"))
        screen.key("i")
        about = wait_for("the about box", lambda: screen.window_titled("Info", exact=True))
        drawn(screen, about, "the about box")
        (ax, ay), (mx, my) = screen.centre(about), screen.centre(main)
        if abs(ax - mx) + abs(ay - my) > 4:
            raise Failure("the about box is centred at %d,%d, the main window at %d,%d" % (ax, ay, mx, my))

        def close_about():
            screen.focus(about)
            screen.key("Escape")

        until("the about box to close", lambda: screen.window_titled("Info", exact=True) is None, close_about)

        screen.close(main)
        errors = finish(zettelon, err_path)
        if "Datenbank komprimiert" in errors:
            raise Failure("the message went to standard error, not to a window:\n" + errors)
    finally:
        clean_up(zettelon, server, work)


def clean_up(zettelon, server, work):
    """Ends what a run left: the program still running (killed, with what it
    wrote to standard error passed on), the X server, the work folder."""
    if zettelon is not None and zettelon.poll() is None:
        zettelon.kill()
        zettelon.wait()
        with open(os.path.join(work, "stderr.txt"), encoding="utf-8", errors="replace") as f:
            sys.stderr.write(f.read())
    if server is not None:
        server.terminate()
        server.wait()
    shutil.rmtree(work, ignore_errors=True)


def finish(zettelon, err_path):
    """Waits for the program to end after its window was closed; what it
    wrote on standard error. Fails on an exit code or a sanitizer report."""
    try:
        code = zettelon.wait(timeout=STEP_LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after its window was closed")
    with open(err_path, encoding="utf-8", errors="replace") as f:
        errors = f.read()
    if code != 0:
        raise Failure("the program ended with exit code %d:\n%s" % (code, errors))
    for report in ("Sanitizer", "runtime error"):
        if report in errors:
            raise Failure("the program reported:\n" + errors)
    return errors


def main():
    args = sys.argv[1:]
    locale = locpath = None
    if args[:1] == ["--locale"] and len(args) > 1:
        locale, _, locpath = args[1].partition(":")
        locpath = os.path.abspath(locpath) if locpath else None  # the program runs in a folder of its own
        args = args[2:]
        if locpath and not os.path.exists(os.path.join(locpath, locale, "LC_CTYPE")):
            print("SKIPPED: the locale %s could not be compiled" % locale)
            sys.exit(SKIPPED)
    if not args:
        sys.exit(__doc__)
    shots = args[1] if len(args) > 1 else os.environ.get("ZET_SCREENSHOT_DIR", "")
    try:
        run(os.path.abspath(args[0]), shots, locale, locpath)
    except Failure as failure:
        print("FAILED:", failure)
        print("0 passed, 1 failed")
        sys.exit(1)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
