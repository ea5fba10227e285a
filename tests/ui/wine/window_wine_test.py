"""brindor1.exe, the window built for Windows, under Wine on a virtual display: started with
a file, driven with the keyboard as a user drives it, its files compared byte for byte with
what the Linux build writes for the same recording and options.

    window_wine_test.py CASE        one case (ctest runs each on its own)
    window_wine_test.py --list      the cases
    window_wine_test.py --screenshot PNG   the window with a sample open, for the README

The environment names the programs: BRINDOR1_EXE (the Windows window), HRV2CSV (the Linux
converter, whose bytes are the Linux window's), SAMPLES_DIR, and RR_WINE_STATE (the file
that names the Wine prefix of the test run)."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_window import Wine  # noqa: E402

APP_TITLE = "Velmo君のBrindorコンバーター"
# The main window's caption: the title, after the file's name once one is open.
MAIN_CAPTION = "(^|.* - )" + APP_TITLE + "$"
ABOUT_TITLE = "ﾊﾞｰｼﾞｮﾝ情報"
SAMPLE = "rec01-day.hrv"


def windows_path(path):
    """A Linux path as the Windows program names it: through Wine's drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


def linux_bytes(recording, *options):
    """What the Linux build writes for `recording` with hrv2csv's `options`."""
    out = pathlib.Path(tempfile.mkdtemp(prefix="rr-linux-")) / "out"
    try:
        subprocess.run([os.environ["HRV2CSV"], *options, "-o", str(out), str(recording)],
                       check=True, stdout=subprocess.DEVNULL)
        return out.read_bytes()
    finally:
        shutil.rmtree(out.parent)


def wait_file(path, timeout=30.0):
    """The bytes of `path` once it is there and its writer has put it in place (outputs
    appear whole, by rename)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if path.exists():
            return path.read_bytes()
        time.sleep(0.1)
    raise AssertionError(f"{path} was not written within {timeout} s")


def ink_glyphs(pixels, width, height):
    """The glyphs of a line of dark text on a light ground, as the bitmaps between the
    columns that hold no ink."""
    dark = [[sum(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) < 3 * 128
             for x in range(width)] for y in range(height)]
    glyphs, current = [], []
    for x in range(width):
        column = tuple(dark[y][x] for y in range(height))
        if any(column):
            current.append(column)
        elif current:
            glyphs.append(tuple(current))
            current = []
    if current:
        glyphs.append(tuple(current))
    return glyphs


def screen_pixels(wine, window, x, y, width, height):
    """The RGB pixels of a part of `window`, read from a screenshot as a PPM."""
    wx, wy, _, _ = wine.geometry(window)
    ppm = subprocess.run(
        ["import", "-display", wine.display, "-window", "root", "-crop",
         f"{width}x{height}+{wx + x}+{wy + y}", "+repage", "-depth", "8", "ppm:-"],
        check=True, capture_output=True).stdout
    # P6, width, height, maximum value, then the pixels.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    return ppm[at + 1:], int(fields[1]), int(fields[2])


def assert_japanese_rendered(wine, window, x, y, width, height, at_least, what, timeout=10.0):
    """Japanese text drawn with a font that has it: the characters' glyphs differ from
    each other. A font without them draws one empty box for each, all alike. Looked at
    until it holds or `timeout` passes: a window is on the screen a moment before it is
    painted."""
    deadline = time.monotonic() + timeout
    while True:
        pixels, w, h = screen_pixels(wine, window, x, y, width, height)
        glyphs = ink_glyphs(pixels, w, h)
        distinct = len(set(glyphs))
        if distinct >= at_least:
            print(f"{what}: {len(glyphs)} glyphs, {distinct} different")
            return
        assert time.monotonic() < deadline, (
            f"{what}: {len(glyphs)} glyphs, only {distinct} different (empty boxes?)")
        time.sleep(0.2)


class Session:
    """The window in a Japanese locale on the Wine session's display, and a folder of
    recordings."""

    def __init__(self):
        state = pathlib.Path(os.environ["RR_WINE_STATE"])
        if not state.is_file() or not state.read_text().strip():
            raise SystemExit("no Wine session: the wine_session_start test starts one")
        prefix = pathlib.Path(state.read_text().strip())
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="rr-window-"))
        self.wine = Wine(os.environ["BRINDOR1_EXE"], str(prefix),
                         (prefix / "display").read_text().strip())

    def recording(self, name, sample=SAMPLE):
        path = self.folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(pathlib.Path(os.environ["SAMPLES_DIR"]) / sample, path)
        return path

    def start(self, *args):
        started = time.monotonic()
        self.wine.start(*args)
        window = self.wine.wait_window(MAIN_CAPTION)
        self.shown_after = time.monotonic() - started
        time.sleep(0.5)
        self.focus_main(window)
        return window

    def focus_main(self, window):
        # On the status bar: at the top left is the menu bar, whose menu a click would open.
        _, _, width, height = self.wine.geometry(window)
        self.wine.focus(window, width // 2, height - 8)

    def close(self):
        self.wine.kill()
        shutil.rmtree(self.folder, ignore_errors=True)


def type_text(wine, text):
    """Types `text`, Japanese included. Characters the keyboard has no key for get keys of
    their own first (Wine reads the new map when it changes), as an input method gives them."""
    table = subprocess.run(["xmodmap", "-display", wine.display, "-pke"], check=True,
                           capture_output=True, text=True).stdout
    free = [int(line.split()[1]) for line in table.splitlines()
            if len(line.split()) == 3 and int(line.split()[1]) > 8]
    extra = sorted({c for c in text if ord(c) > 127})
    assert len(extra) <= len(free), "more characters than free keys"
    for keycode, c in zip(free, extra):
        subprocess.run(["xmodmap", "-display", wine.display, "-e",
                        f"keycode {keycode} = U{ord(c):04X} U{ord(c):04X}"], check=True)
    time.sleep(0.5)
    wine.type(text)


# ---- The cases ----

def case_auto_save_of_the_command_line_file(s):
    """A file named on the command line (a Japanese folder: the wide command line) is
    opened and its CSV written beside it at once, the Linux build's bytes exactly."""
    recording = s.recording("心電図/記録 一.hrv")
    s.start(windows_path(recording))
    print(f"start to window shown: {s.shown_after:.2f} s")
    written = wait_file(recording.with_suffix(".csv"))
    assert written == linux_bytes(recording), "the auto-saved CSV differs from Linux's"


# The Save As dialog's file types, in their order, with the hrv2csv options that write the
# same bytes: CSV, all files (CSV too), the R-R series, the timed R-R series.
SAVE_AS_FORMATS = [
    (0, ".csv", []),
    (2, ".rr.txt", ["--format", "rr"]),
    (3, ".time-rr.txt", ["--format", "time-rr"]),
]


def case_open_by_keys_then_save_as_each_format(s):
    """Alt+F, Open, a typed path with Japanese in it, Enter: the file opens and is auto
    saved. Then Alt+F, Save As, a name and a file type, Enter, for each format: every file
    the Linux build's bytes."""
    recording = s.recording("検査/患者 二.hrv", sample="rec02-night.hrv")
    main = s.start()
    s.wine.keys("alt+f", "o")
    dialog = s.wine.wait_window("^開く$")
    type_text(s.wine, windows_path(recording))
    s.wine.keys("Return")
    s.wine.wait_gone(dialog)
    assert wait_file(recording.with_suffix(".csv")) == linux_bytes(recording)

    for entry, suffix, options in SAVE_AS_FORMATS:
        s.focus_main(main)
        s.wine.keys("alt+f", "s")
        dialog = s.wine.wait_window("^名前を付けて保存$")
        name = f"saved-{entry}"
        s.wine.type(windows_path(s.folder / name))
        # From the name to the file type (the one chosen last is selected), to the first
        # type and down to this one; the name gets the type's extension.
        s.wine.keys("Tab", "Home", *["Down"] * entry, "Return")
        s.wine.wait_gone(dialog)
        saved = wait_file(s.folder / (name + suffix))
        assert saved == linux_bytes(recording, *options), f"Save As {suffix} differs"


def case_about_box_then_exit_with_alt_x(s):
    """F1 shows the About box, Enter closes it; Alt+X ends the program with status 0."""
    main = s.start()
    s.wine.keys("F1")
    about = s.wine.wait_window("^" + ABOUT_TITLE + "$")
    s.wine.focus(about)
    s.wine.keys("Return")
    s.wine.wait_gone(about)
    s.focus_main(main)
    s.wine.keys("alt+x")
    assert s.wine.wait_exit() == 0


def case_unreadable_file_shows_the_japanese_error_box(s):
    """A folder where a recording was expected: the error box, in Japanese that renders,
    stands over the window; nothing is written; Enter closes it."""
    folder = s.folder / "記録.hrv"
    folder.mkdir()
    s.start(windows_path(folder))
    deadline = time.monotonic() + 30
    while len(s.wine.windows(MAIN_CAPTION)) < 2:
        assert time.monotonic() < deadline, "no error box"
        time.sleep(0.1)
    # The box has the window's caption: it is the smaller of the two.
    box = min(s.wine.windows(MAIN_CAPTION), key=lambda w: s.wine.geometry(w)[2])
    time.sleep(0.5)
    _, _, width, height = s.wine.geometry(box)
    # The first line of the box: "ﾌｧｲﾙを開けませんでした。", right of the error icon.
    assert_japanese_rendered(s.wine, box, 50, 8, width - 60, 20, 8, "the error box")
    assert not list(s.folder.glob("*.csv"))
    s.wine.focus(box)
    s.wine.keys("Return")
    s.wine.wait_gone(box)


def case_japanese_menus_render(s):
    """The menu bar's half-width katakana and the status bar's Japanese, with no font the
    window asks for on the system: drawn by a fallback font that has them."""
    recording = s.recording("rec.hrv")
    main = s.start(windows_path(recording))
    wait_file(recording.with_suffix(".csv"))
    time.sleep(0.5)
    # "ﾌｧｲﾙ(F)  表示(V)  ﾍﾙﾌﾟ(H)" at the top left.
    assert_japanese_rendered(s.wine, main, 0, 0, 170, 18, 10, "the menu bar")
    _, _, _, height = s.wine.geometry(main)
    # "8800拍、記録時間" at the bottom left: with boxes for its kanji, no more than "8", "0",
    # a box and a "2" of what follows.
    assert_japanese_rendered(s.wine, main, 0, height - 20, 100, 20, 7, "the status bar")


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def screenshot(png):
    s = Session()
    try:
        recording = s.recording(SAMPLE)
        main = s.start(windows_path(recording))
        wait_file(recording.with_suffix(".csv"))
        time.sleep(1)
        s.wine.screenshot(png, main)
    finally:
        s.close()


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--list":
        print("\n".join(CASES))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "--screenshot":
        screenshot(sys.argv[2])
        return 0
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    s = Session()
    try:
        CASES[sys.argv[1]](s)
    finally:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
