"""brindor1.exe under Wine on the virtual X display of the Wine session, driven with the
mouse and the keyboard as a user drives it. Windows are found by their captions (Wine gives
each top-level window an X window with its caption as its name); screenshots come from
ImageMagick's import."""

import os
import subprocess
import time


class WindowTimeout(AssertionError):
    pass


class Wine:
    """brindor1.exe in the Wine prefix of the test run, on its X display (":N"), in
    `locale`."""

    def __init__(self, exe, prefix, display, locale="ja_JP.UTF-8"):
        self.exe = exe
        self.display = display
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=display,
                        LC_ALL=locale, LANG=locale)
        self.process = None

    def start(self, *args, cwd=None):
        self.process = subprocess.Popen(["wine", self.exe, *args], env=self.env, cwd=cwd,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.process

    def xdotool(self, *args, check=True):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if check and done.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout

    def windows(self, caption):
        """The X windows whose caption matches the regular expression `caption`, visible
        ones only."""
        out = self.xdotool("search", "--onlyvisible", "--name", caption, check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, caption, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.windows(caption)
            if found:
                return found[-1]
            if self.process is not None and self.process.poll() is not None:
                raise WindowTimeout(f"the program ended (status {self.process.returncode}) "
                                    f"before a window '{caption}' was shown")
            time.sleep(0.1)
        raise WindowTimeout(f"no window '{caption}' within {timeout} s")

    def wait_gone(self, window, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if str(window) not in self.xdotool("search", "--onlyvisible", "--name", ".*",
                                               check=False).split():
                return
            time.sleep(0.1)
        raise WindowTimeout(f"window {window} still shown after {timeout} s")

    def focus(self, window, x=5, y=5):
        """Clicks `window` at (`x`, `y`), a place where a click does nothing else: with no
        window manager, keys reach a Wine window only after it was clicked once."""
        self.xdotool("mousemove", "--window", str(window), str(x), str(y), "click", "1")
        time.sleep(0.3)

    def keys(self, *keys, pause=0.3):
        for key in keys:
            self.xdotool("key", "--delay", "50", key)
            time.sleep(pause)

    def type(self, text):
        self.xdotool("type", "--delay", "30", text)
        time.sleep(0.3)

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=", 1) for line in out.split())
        return (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"]))

    def screenshot(self, path, window=None):
        """The whole screen, or `window`'s part of it (Wine draws its windows on the root)."""
        args = ["import", "-display", self.display, "-window", "root"]
        if window is not None:
            x, y, w, h = self.geometry(window)
            args += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        subprocess.run(args + [path], check=True, env=self.env)

    def wait_exit(self, timeout=30.0):
        return self.process.wait(timeout=timeout)

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
