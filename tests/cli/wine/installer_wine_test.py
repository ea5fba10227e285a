"""The Windows installer of the windows preset's build, run silently under Wine.

    installer_wine_test.py WINE_STATE WINDOWS_BUILD VERSION

In the Wine prefix of the test run (WINE_STATE, from wine-session.sh): a silent install into
a folder with a Japanese name by a Japanese system, a second run over it by an English one, a
third into another folder, then the uninstaller as Apps & features starts it. After each
install, the installation folder holds exactly the staged files, byte for byte; the
Start-menu shortcut (one, named in the installer's language) points at brindor1.exe there;
.hrv opens with it for the current user; Apps & features knows the installation. After the
uninstaller, all of that is gone but a file the user put in the folder.

Without the target brindor1 in the windows build, its installer carries a stand-in for the
window (RR_INSTALLER_STANDIN); the checks are the same, against that program.
"""

import filecmp
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import time

NAME_EN = "Velmo's Brindor Converter"
NAME_JA = "Velmo君のBrindorコンバーター"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\brindor"
CLASSES = r"HKCU\Software\Classes"
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def end_of_step(step):
    if failures:
        print(f"FAILED at: {step}")
        for f in failures:
            print(f"  {f}")
        sys.exit(1)
    print(f"ok: {step}")


class Wine:
    def __init__(self, prefix, scratch):
        self.prefix = pathlib.Path(prefix)
        self.scratch = scratch
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                        # No menu entries nor file types of the test's in the host's desktop.
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def run(self, args, locale="C.UTF-8", check_status=True):
        # Wine makes the arguments UTF-16 from the locale's character set, and takes the
        # user's language, which the installer speaks, from it too.
        env = dict(self.env, LC_ALL=locale)
        r = subprocess.run(["wine", *args], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=240)
        if check_status and r.returncode != 0:
            sys.exit(f"wine {' '.join(args)}: exit status {r.returncode}\n"
                     f"{r.stdout.decode(errors='replace')}{r.stderr.decode(errors='replace')}")
        return r

    def unix(self, windows_path):
        """The Linux path of a path on drive C: of the prefix."""
        drive, _, rest = windows_path.partition("\\")
        if drive.upper() != "C:":
            sys.exit(f"not on drive C: {windows_path}")
        return self.prefix / "drive_c" / pathlib.PurePosixPath(*rest.split("\\"))

    def registry(self, key):
        """The key and its subkeys as {subkey: {value name ('' for the default): data}},
        read through reg export (UTF-16, so that any name comes through), or None."""
        out = pathlib.Path(self.scratch) / "export.reg"
        out.unlink(missing_ok=True)
        r = self.run(["reg", "export", key, "Z:" + str(out).replace("/", "\\"), "/y"],
                     check_status=False)
        if r.returncode != 0:
            return None
        keys = {}
        values = None
        for line in out.read_text(encoding="utf-16").splitlines():
            if line.startswith("[") and line.endswith("]"):
                values = keys.setdefault(line[1:-1], {})
            elif values is not None and (line.startswith('"') or line.startswith("@=")):
                name, data = parse_reg_line(line)
                values[name] = data
        return keys


    def start_menu(self):
        """The user's Start-menu folder of programs."""
        folders = self.registry(SHELL_FOLDERS)
        return self.unix(folders[SHELL_FOLDERS.replace("HKCU", "HKEY_CURRENT_USER")]["Programs"])

    def start_menu_links(self):
        return sorted(p.name for p in self.start_menu().glob("*.lnk"))


def parse_reg_line(line):
    """A value line of a .reg file: '"name"="text"', '@="text"' or '"name"=dword:...'."""
    def quoted(s, i):
        text = []
        i += 1
        while s[i] != '"':
            if s[i] == "\\":
                i += 1
            text.append(s[i])
            i += 1
        return "".join(text), i + 1

    if line.startswith("@="):
        name, i = "", 1
    else:
        name, i = quoted(line, 0)
    assert line[i] == "=", line
    if line[i + 1] == '"':
        data, _ = quoted(line, i + 1)
    else:
        data = line[i + 1:]
    return name, data


def link_target(lnk):
    """The path a shell link (.lnk) points at, from its list of item IDs, as the shell
    resolves it: the drive, then each folder's and the file's long (UTF-16) name."""
    data = lnk.read_bytes()
    header_size, = struct.unpack_from("<I", data, 0)
    flags, = struct.unpack_from("<I", data, 0x14)
    if header_size != 0x4C or not flags & 1:
        raise ValueError(f"{lnk}: no shell link with a list of item IDs")
    size, = struct.unpack_from("<H", data, 0x4C)
    ids = data[0x4E:0x4E + size]
    parts = []
    i = 0
    while True:
        n, = struct.unpack_from("<H", ids, i)
        if n == 0:
            break
        item = ids[i:i + n]
        i += n
        kind = item[2] & 0x70
        if kind == 0x10:  # the root: the computer
            continue
        if kind == 0x20:  # a drive, "C:\" in ASCII
            parts.append(item[3:item.index(0, 3)].decode("ascii").rstrip("\\"))
            continue
        if kind != 0x30:
            raise ValueError(f"{lnk}: an item of kind {item[2]:#x}")
        # A folder or file: the extension block, whose offset ends the item, holds the long
        # name. Windows marks it 0xBEEF0004 and places the name by the block's version; Wine
        # writes the layout of version 3 unmarked.
        ext, = struct.unpack_from("<H", item, n - 2)
        version, signature = struct.unpack_from("<HI", item, ext + 2)
        if signature == 0xBEEF0004:
            offset = {3: 20, 7: 38, 8: 42, 9: 46}.get(version)
        else:
            offset = 20 if (signature, version) == (0, 0) else None
        if offset is None:
            raise ValueError(f"{lnk}: an extension block {signature:#x} of version {version}")
        start = ext + offset
        end = start
        while item[end:end + 2] != b"\0\0":
            end += 2
        parts.append(item[start:end].decode("utf-16-le"))
    return "\\".join(parts)


def tree(folder):
    return sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file())


def main():
    state, windows_build, version = sys.argv[1:4]
    build = pathlib.Path(windows_build)
    prefix = pathlib.Path(state).read_text().strip() if os.path.exists(state) else ""
    if not prefix:
        sys.exit("no Wine session: the wine_session_start test starts one")
    if "ja_JP.utf8" not in subprocess.run(["locale", "-a"], capture_output=True,
                                          text=True).stdout.split():
        sys.exit("the locale ja_JP.UTF-8 is missing (scripts/install-deps generates it)")

    # The window of the build, or the stand-in that its installer carries in its place.
    window = build / "ui" / "brindor1.exe"
    if window.exists():
        installer = build / f"brindor-setup-{version}.exe"
    else:
        window = build / "tests" / "cli" / "wine" / "helper" / "win_helper.exe"
        installer = build / f"brindor-setup-{version}-standin.exe"
        if not installer.exists():
            sys.exit(f"{build} has no ui/brindor1.exe, so no installer (and no stand-in: "
                     "RR_INSTALLER_STANDIN is off)")
        print(f"the windows build has no brindor1.exe: testing {installer.name}, whose "
              f"brindor1.exe is {window.name}")
    cli = build / "cli" / "hrv2csv.exe"
    staged = build / "packaging" / "windows" / "staged"
    for f in (installer, window, cli, staged):
        if not f.exists():
            sys.exit(f"{f} is missing: cmake --build --preset windows builds it")

    with tempfile.TemporaryDirectory() as scratch:
        wine = Wine(prefix, scratch)
        check(wine.registry(UNINSTALL_KEY) is None, "installed before the first install")
        end_of_step("nothing installed")

        def installed(folder, name, step):
            """Checks an installation in the Windows folder FOLDER whose shortcut is NAME."""
            unix = wine.unix(folder)
            want = tree(staged) + ["uninstall.exe"]
            check(tree(unix) == sorted(want),
                  f"{folder} holds {tree(unix)}, not the staged files and uninstall.exe")
            for f in tree(staged):
                check(not (unix / f).is_file() or filecmp.cmp(staged / f, unix / f, False),
                      f"{folder}\\{f} differs from the staged file")
            check(filecmp.cmp(window, unix / "brindor1.exe", False),
                  f"{folder}\\brindor1.exe is not {window}")
            check(filecmp.cmp(cli, unix / "hrv2csv.exe", False),
                  f"{folder}\\hrv2csv.exe is not {cli}")
            check((unix / "licenses" / "README-LICENSES.txt").is_file(),
                  "no licenses\\README-LICENSES.txt")
            if installer.name == f"brindor-setup-{version}.exe":
                check((unix / "licenses" / "Qt" / "qt" / "LGPL-3.0-only.txt").is_file(),
                      "no licenses\\Qt\\qt\\LGPL-3.0-only.txt: Qt's licence")
            r = wine.run([folder + "\\hrv2csv.exe", "--version"], check_status=False)
            check(r.stdout.decode() == f"hrv2csv {version}\n",
                  f"{folder}\\hrv2csv.exe --version: {r.stdout!r} {r.stderr!r}")

            links = wine.start_menu_links()
            if check(links == [name + ".lnk"], f"Start menu: {links}, not [{name}.lnk]"):
                target = link_target(wine.start_menu() / links[0])
                check(target.lower() == (folder + "\\brindor1.exe").lower(),
                      f"the shortcut points at {target}, not {folder}\\brindor1.exe")
                check(wine.unix(target).is_file(), f"no program where the shortcut points: "
                                                   f"{target}")

            hkcu = "HKEY_CURRENT_USER"
            ext = wine.registry(CLASSES + r"\.hrv") or {}
            progid = ext.get(hkcu + r"\Software\Classes\.hrv", {}).get("")
            if check(progid, f".hrv has no program: {ext}"):
                check(progid in ext.get(hkcu + r"\Software\Classes\.hrv\OpenWithProgids", {}),
                      f".hrv\\OpenWithProgids lacks {progid}")
                cls = wine.registry(CLASSES + "\\" + progid) or {}
                base = hkcu + r"\Software\Classes" + "\\" + progid
                command = cls.get(base + r"\shell\open\command", {}).get("")
                check(command == f'"{folder}\\brindor1.exe" "%1"', f".hrv opens with {command}")
                icon = cls.get(base + r"\DefaultIcon", {}).get("")
                check(icon == f"{folder}\\brindor1.exe,0", f".hrv has the icon {icon}")

            app = (wine.registry(UNINSTALL_KEY) or {}).get(UNINSTALL_KEY.replace("HKCU", hkcu), {})
            check(app.get("DisplayName") == name, f"Apps & features: {app.get('DisplayName')}")
            check(app.get("DisplayVersion") == version, f"version {app.get('DisplayVersion')}")
            check(app.get("InstallLocation") == folder, f"folder {app.get('InstallLocation')}")
            check(app.get("UninstallString") == f'"{folder}\\uninstall.exe"',
                  f"uninstaller {app.get('UninstallString')}")
            end_of_step(step)
            return progid

        # A Japanese system, a folder of a Japanese name (without a space: wine quotes an
        # argument with one, and NSIS takes /D= only unquoted).
        first = "C:\\インストール先\\心電図"
        started = time.monotonic()
        wine.run([str(installer), "/S", "/D=" + first], locale="ja_JP.UTF-8")
        print(f"silent install: {time.monotonic() - started:.1f} s")
        installed(first, NAME_JA, "installed into " + first + " in Japanese")

        # Again, in English: into the same folder, which it finds itself.
        wine.run([str(installer), "/S"])
        installed(first, NAME_EN, "installed again over it, in English")

        # Into another folder: the installation moves there.
        second = "C:\\rr-installer-test\\brindor"
        wine.run([str(installer), "/S", "/D=" + second])
        check(not wine.unix(first).exists(), f"{first} is left after moving to {second}")
        progid = installed(second, NAME_EN, "moved to " + second)

        # The uninstaller as Apps & features starts it: it copies itself away, starts the
        # copy and ends; the copy removes the installation, its own original last of all.
        folder = wine.unix(second)
        notes = folder / "my notes.txt"
        notes.write_text("a note of the user's\n")
        wine.run([second + "\\uninstall.exe", "/S"])
        deadline = time.monotonic() + 120
        while (folder / "uninstall.exe").exists() and time.monotonic() < deadline:
            time.sleep(0.5)
        while wine.registry(UNINSTALL_KEY) is not None and time.monotonic() < deadline:
            time.sleep(0.5)
        check(tree(folder) == ["my notes.txt"], f"{second} holds {tree(folder)} after uninstall")
        check(wine.registry(UNINSTALL_KEY) is None, "Apps & features still lists it")
        links = wine.start_menu_links()
        check(links == [], f"Start menu after uninstall: {links}")
        check(wine.registry(CLASSES + r"\.hrv") is None, ".hrv is still registered")
        check(wine.registry(CLASSES + "\\" + progid) is None, f"{progid} is still registered")
        end_of_step("uninstalled, but for the user's file")


if __name__ == "__main__":
    main()
