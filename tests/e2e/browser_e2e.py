#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end tests of varkel4.exe under Wine: real processes on a private X
display and in a private Wine prefix, driven from outside by e2e_driver.exe.

  browser_e2e.py --browser varkel4.exe --cli varkel4-cli.exe --driver e2e_driver.exe
                 --wine-run cmake/wine-run.sh --prefix DIR --work DIR --screenshots DIR
                 [--only NAME ...]

Cases (all in one run, one after another: they share the prefix, its registry
and the single-instance mutex):
  handoff        a second start with a quoted archive path hands it to the first
                 instance, which opens it; the second process ends
  raise-only     a second start without a path ends and leaves the first as it was
  extract        the extraction dialog, driven like a user, writes the archive's files
  skip-existing  "Skip existing files" passes over files that exist and is remembered;
                 without it they are written again
  info           the info report: caption and figures of the open archive
  open-failure   a hand-off of a file that is no archive shows "File load failed!" and
                 leaves the archive on display
  about          the about dialog opens over the window and closes with OK
  keys           the accelerators, typed on the keyboard: Ctrl+A selects every row,
                 Alt+I shows the info report, Alt+E the extraction dialog, Ctrl+O the
                 open dialog, Alt+X closes the window
  window-record  the window's position and size survive a restart (registry, HKCU),
                 also when it was closed maximised (it comes back restored)
  language       the system language picks the table: English, Simplified Chinese,
                 Traditional Chinese, Japanese (seen in the menu bar)
  double-byte    on a Japanese and a Traditional Chinese system, an archive in a
                 folder named 表 (許), itself named 表.cpk (許.cpk), whose last byte in
                 the system's code page is 0x5C: the title shows the whole name, and
                 the archive extracts into a new destination whose name (and its
                 parent's) ends in it
  context-menu   the folder view's context menu comes up from the keyboard on a file
                 row and goes away with Esc
Screenshots of the window with an archive open (English and Simplified Chinese),
of its context menu (English and Simplified Chinese) and of the extraction and
about dialogs go to the screenshots folder.

Every wait is bounded; a process that outlives its test is killed, and the
prefix's wineserver is shut down at the end.
"""

import argparse
import fcntl
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

WINDOW_MS = 60000   # a first start under Wine, prefix warm
TITLE_MS = 30000
PROCESS_S = 60      # a second instance must end within this

# The extraction dialog's title (string 27) in each table, in the table's
# code page. The dialog is asked rather than the menu bar: Wine keeps menus
# inside their process, while a window's text can be read from outside.
LANGUAGES = [
    ("C.UTF-8", None, "Extraction path and options", "ascii"),
    ("zh_CN.UTF-8", "zh_CN.utf8", "解压路径和选项", "gbk"),
    ("zh_TW.UTF-8", "zh_TW.utf8", "解壓縮路徑及選項", "big5"),
    ("ja_JP.UTF-8", "ja_JP.utf8", "解凍先のパスとオプション", "cp932"),
]

EXTRACT_TITLE = "Extraction path and options"
IDM_SELECT_ALL = 40002
IDM_EXTRACT = 40011
IDM_INFO = 40021
IDM_ABOUT = 40031
MESSAGE_TEXT = 65535  # the text control of a message box
IDC_STATUS_BAR = 1002
IDC_DEST_EDIT = 1008
IDC_SKIP_EXISTING = 1010
IDOK = 1
IDCANCEL = 2


class Failure(Exception):
    pass


def win_path(path):
    """The path as a Windows program under Wine sees it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Session:
    def __init__(self, args):
        self.args = args
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=args.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("LC_ALL", None)
        self.env["LANG"] = "C.UTF-8"
        self.xvfb = None
        self.running = []
        self.log_dir = os.path.join(args.work, "logs")
        os.makedirs(self.log_dir, exist_ok=True)
        self.log_count = 0

    # ---------------------------------------------------------------- setup

    def start_display(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n"):
            if time.time() > deadline:
                raise Failure("Xvfb did not report its display")
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_fd)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def prepare_prefix(self):
        # A stale wineserver of this prefix would keep an old mutex or window.
        self.wineserver("-k")
        subprocess.run([self.args.wine_run, "--prefix=" + self.args.prefix, "--init"],
                       env=self.env, timeout=300, check=True)
        # Every run starts without a window record or a hand-off path.
        self.wine(["reg", "delete", "HKCU\\Software\\Tovrin", "/f"], check=False)
        # There is no window manager on the test display: Wine draws the
        # captions and frames itself, so the screenshots show them.
        for value in ("Decorated", "Managed"):
            self.wine(["reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", value, "/t",
                       "REG_SZ", "/d", "N", "/f"])

    def wineserver(self, flag):
        wine = self.args.wine
        server = os.path.join(os.path.dirname(wine), "wineserver")
        if not os.path.exists(server):
            server = shutil.which("wineserver") or server
        if os.path.exists(server):
            subprocess.run([server, flag], env=self.env, timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # ------------------------------------------------------------- programs

    def wine(self, argv, lang=None, check=True, timeout=120):
        env = dict(self.env)
        if lang:
            env["LANG"] = lang
        # Output goes through files, not pipes: a Wine program may start
        # helpers (the desktop process) that inherit its handles and live on,
        # and a pipe would then never reach its end.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run([self.args.wine] + argv, env=env, timeout=timeout, stdout=out,
                                  stderr=err).returncode
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(argv, code, out.read(), err.read())
        if check and result.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(argv), result.returncode,
                                                 result.stderr.decode(errors="replace")[-500:]))
        return result

    def driver(self, *argv, check=True, lang=None):
        # The driver's own waits are bounded by its arguments (at most a
        # minute); Wine's start-up gets another two on top. Texts reach it in
        # its own code page, so it runs in the browser's language.
        result = self.wine([self.args.driver] + [str(a) for a in argv], lang=lang, check=False,
                           timeout=180)
        out = result.stdout.decode("latin-1").strip()
        if check and result.returncode != 0:
            raise Failure("driver %s: exit %d: %s %s" % (
                " ".join(str(a) for a in argv), result.returncode, out,
                result.stderr.decode(errors="replace").strip()))
        return out

    def start_browser(self, argv=(), lang=None):
        env = dict(self.env)
        if lang:
            env["LANG"] = lang
        self.log_count += 1
        log = open(os.path.join(self.log_dir, "varkel4-%d.log" % self.log_count), "wb")
        process = subprocess.Popen([self.args.wine, self.args.browser] + list(argv), env=env,
                                   stdout=log, stderr=subprocess.STDOUT)
        self.running.append(process)
        return process

    def run_second_instance(self, argv=()):
        """Starts another varkel4.exe and waits for it to end; its exit code."""
        process = self.start_browser(argv)
        try:
            return process.wait(timeout=PROCESS_S)
        except subprocess.TimeoutExpired:
            raise Failure("the second instance did not end within %d s" % PROCESS_S)

    def close_browser(self, process):
        # What counts is that the process ends once asked to close; the
        # driver's own answer only explains a failure.
        try:
            answer = self.driver("close", TITLE_MS)
        except Failure as error:
            answer = str(error)
        try:
            process.wait(timeout=PROCESS_S)
        except subprocess.TimeoutExpired:
            raise Failure("varkel4.exe did not end after it was asked to close (%s)" % answer)

    def report_processes(self):
        """After a failure: which browsers had already ended, how, and the end
        of what they printed."""
        for number, process in enumerate(self.running, 1):
            code = process.poll()
            state = "running" if code is None else "ended with %d" % code
            print("  varkel4.exe #%d %s" % (number, state), flush=True)
        for name in sorted(os.listdir(self.log_dir))[-2:]:
            with open(os.path.join(self.log_dir, name), "rb") as f:
                tail = f.read()[-2000:].decode("latin-1").strip()
            if tail:
                print("  %s:\n    %s" % (name, tail.replace("\n", "\n    ")), flush=True)

    def stop_all(self):
        for process in self.running:
            if process.poll() is None:
                process.kill()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    pass
        self.running = []

    def shutdown(self):
        self.stop_all()
        self.wineserver("-k")
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()

    # ----------------------------------------------------------- screenshots

    def screenshot(self, name, rect=None):
        os.makedirs(self.args.screenshots, exist_ok=True)
        path = os.path.join(self.args.screenshots, name)
        time.sleep(1)  # let the window finish painting; not a synchronisation
        full = os.path.join(self.args.work, "screen.png")
        subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", "root", full],
                       env=self.env, timeout=60, check=True)
        if rect:
            left, top, right, bottom = rect
            left, top = max(0, left), max(0, top)
            subprocess.run(["convert", full, "-crop",
                            "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage",
                            path], timeout=60, check=True)
        else:
            shutil.copyfile(full, path)
        print("  screenshot %s" % path)

    def window_rect(self):
        return tuple(int(v) for v in self.driver("rect").split())


# ------------------------------------------------------------------ fixtures

def make_tree(root, variant):
    """A small folder tree with text files (compressed in the archive) and a
    few random-looking media files (stored as they are)."""
    if os.path.exists(root):
        shutil.rmtree(root)
    files = {}
    for chapter in (1, 2):
        for scene in (1, 2, 3):
            rel = os.path.join("script", "chapter%d" % chapter, "scene_%d.txt" % scene)
            files[rel] = b"".join(b"%s chapter %d scene %d line %d\n" %
                                  (variant.encode(), chapter, scene, n)
                                  for n in range(40 * scene))
    files[os.path.join("music", "theme.mp3")] = bytes(
        hashlib.sha256(b"theme%d" % i).digest()[0] for i in range(20000))
    files["readme.txt"] = b"E2E fixture archive (%s).\n" % variant.encode()
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return files


# --------------------------------------------------------------------- cases

def case_handoff(s, demo, other):
    first = s.start_browser([win_path(demo)])
    s.driver("wait-window", WINDOW_MS)
    s.driver("wait-title", "demo.cpk - Varkel4", TITLE_MS)
    # Every row selected, so the picture shows the selection and both parts
    # of the status line.
    s.driver("command", IDM_SELECT_ALL)
    s.driver("sync", TITLE_MS)
    s.screenshot("browser-en.png", s.window_rect())

    # Wine quotes an argument that holds a space, so the second instance gets
    # the path in double quotes, as the shell would pass it.
    code = s.run_second_instance([win_path(other)])
    if code != 0:
        raise Failure("the second instance ended with %d" % code)
    s.driver("wait-title", "other.cpk - Varkel4", TITLE_MS)
    if s.driver("count") != "1":
        raise Failure("more than one main window")
    if s.driver("reg-string", "newfile") != win_path(other):
        raise Failure("the hand-off value does not hold the path")
    return first


def case_raise_only(s, first):
    code = s.run_second_instance()
    if code != 0:
        raise Failure("the second instance ended with %d" % code)
    if s.driver("count") != "1":
        raise Failure("more than one main window")
    title = s.driver("title")
    if title != "other.cpk - Varkel4":
        raise Failure("the first instance changed: title %r" % title)
    if first.poll() is not None:
        raise Failure("the first instance ended")


def case_extract(s, files, out_dir):
    if os.path.exists(out_dir):
        shutil.rmtree(out_dir)
    s.driver("command", IDM_EXTRACT)
    title = s.driver("wait-dialog", TITLE_MS)
    if bytes.fromhex(title).decode("ascii", "replace") != EXTRACT_TITLE:
        raise Failure("extraction dialog title %r" % bytes.fromhex(title))
    s.driver("dialog-set", IDC_DEST_EDIT, win_path(out_dir))
    s.screenshot("extract-dialog.png", s.window_rect())
    # OK creates the missing destination and closes the dialog; the
    # extraction follows from the message loop.
    s.driver("dialog-command", IDOK, TITLE_MS)
    deadline = time.time() + 60
    missing = dict(files)
    while missing and time.time() < deadline:
        for rel, data in list(missing.items()):
            path = os.path.join(out_dir, rel)
            try:
                with open(path, "rb") as f:
                    if f.read() == data:
                        del missing[rel]
            except OSError:
                pass
        if missing:
            time.sleep(0.2)
    if missing:
        raise Failure("not extracted (or different): %s" % ", ".join(sorted(missing)))
    # Cancel leaves everything as it is: the dialog shows the remembered
    # destination, and nothing new is written.
    s.driver("command", IDM_EXTRACT)
    s.driver("wait-dialog", TITLE_MS)
    s.driver("dialog-command", IDCANCEL, TITLE_MS)


def wait_for_file(path, data, what):
    deadline = time.time() + 60
    while time.time() < deadline:
        try:
            with open(path, "rb") as f:
                if f.read() == data:
                    return
        except OSError:
            pass
        time.sleep(0.2)
    raise Failure("%s: %s was not written" % (what, path))


def extract_again(s, out_dir, files, skip):
    """One more extraction into out_dir: a changed file shows whether existing
    files are passed over, a deleted one when the run has got under way."""
    changed = os.path.join(out_dir, "readme.txt")
    sentinel = os.path.join(out_dir, "script", "chapter1", "scene_1.txt")
    with open(changed, "wb") as f:
        f.write(b"changed")
    os.remove(sentinel)
    s.driver("command", IDM_EXTRACT)
    s.driver("wait-dialog", TITLE_MS)
    s.driver("dialog-set", IDC_DEST_EDIT, win_path(out_dir))
    s.driver("dialog-check", IDC_SKIP_EXISTING, 1 if skip else 0)
    s.driver("dialog-command", IDOK, TITLE_MS)
    wait_for_file(sentinel, files[os.path.relpath(sentinel, out_dir)], "skip %d" % skip)
    # The sentinel is written while the extraction runs; the window answers
    # again only when it has ended.
    s.driver("sync", TITLE_MS)
    with open(changed, "rb") as f:
        data = f.read()
    expected = b"changed" if skip else files["readme.txt"]
    if data != expected:
        raise Failure("skip %d: readme.txt holds %r" % (skip, data[:40]))


def case_skip_existing(s, files, out_dir):
    extract_again(s, out_dir, files, skip=True)
    # The option is remembered for the next opening of the dialog.
    s.driver("command", IDM_EXTRACT)
    s.driver("wait-dialog", TITLE_MS)
    if s.driver("dialog-checked", IDC_SKIP_EXISTING) != "1":
        raise Failure("the skip-existing option was not remembered")
    s.driver("dialog-command", IDCANCEL, TITLE_MS)
    extract_again(s, out_dir, files, skip=False)


def case_info(s, files):
    s.driver("command", IDM_INFO)
    caption = bytes.fromhex(s.driver("wait-dialog", TITLE_MS))
    if caption != b"Info":
        raise Failure("info caption %r" % caption)
    text = bytes.fromhex(s.driver("dialog-text", MESSAGE_TEXT)).decode("ascii", "replace")
    folders = {os.path.dirname(rel) for rel in files}
    folders |= {os.path.dirname(f) for f in folders}
    folders.discard("")
    for line in ("CPK file version:\t3\t\n", "Directorys:\t%d\t\n" % len(folders),
                 "Files:\t%d\t\n" % len(files)):
        if line not in text:
            raise Failure("info text %r lacks %r" % (text, line))
    s.screenshot("info.png", s.window_rect())
    s.driver("dialog-command", IDOK, TITLE_MS)


def case_open_failure(s, not_an_archive):
    before = s.driver("title")
    code = s.run_second_instance([win_path(not_an_archive)])
    if code != 0:
        raise Failure("the second instance ended with %d" % code)
    s.driver("wait-dialog", TITLE_MS)
    text = bytes.fromhex(s.driver("dialog-text", MESSAGE_TEXT))
    if text != b"File load failed!":
        raise Failure("open-failure text %r" % text)
    s.driver("dialog-command", IDOK, TITLE_MS)
    if s.driver("title") != before:
        raise Failure("the archive on display changed")


def case_about(s):
    s.driver("command", IDM_ABOUT)
    title = bytes.fromhex(s.driver("wait-dialog", TITLE_MS))
    if title != b"About Varkel4":
        raise Failure("about dialog title %r" % title)
    s.screenshot("about-dialog.png", s.window_rect())
    s.driver("dialog-command", IDOK, TITLE_MS)


def case_keys(s, first):
    if not shutil.which("xdotool"):
        raise Failure("xdotool is not installed")

    def key(combo):
        subprocess.run(["xdotool", "key", combo], env=s.env, timeout=30, check=True)

    # A click on empty space in the list gives the window the keyboard.
    left, top, right, bottom = s.window_rect()
    subprocess.run(["xdotool", "mousemove", str((left + right) // 2), str(bottom - 60), "click",
                    "1"], env=s.env, timeout=30, check=True)
    s.driver("sync", TITLE_MS)
    key("ctrl+a")
    s.driver("sync", TITLE_MS)
    status = bytes.fromhex(s.driver("control-text", IDC_STATUS_BAR))
    if not status.startswith(b"Selected 2 folders"):
        raise Failure("Ctrl+A: status %r" % status)
    for combo, title in (("alt+i", b"Info"), ("alt+e", EXTRACT_TITLE.encode()),
                         ("ctrl+o", None)):
        key(combo)
        got = bytes.fromhex(s.driver("wait-dialog", TITLE_MS))
        if title is not None and got != title:
            raise Failure("%s: dialog %r" % (combo, got))
        s.driver("dialog-command", IDCANCEL if combo != "alt+i" else IDOK, TITLE_MS)
    key("alt+x")
    s.driver("wait-gone", TITLE_MS)
    try:
        first.wait(timeout=PROCESS_S)
    except subprocess.TimeoutExpired:
        raise Failure("Alt+X closed the window but the process stays")


def case_window_record(s):
    first = s.start_browser()
    s.driver("wait-window", WINDOW_MS)
    s.driver("move", 60, 50, 640, 480)
    if s.window_rect() != (60, 50, 700, 530):
        raise Failure("the window did not move: %r" % (s.window_rect(),))
    s.close_browser(first)
    size = s.driver("reg-size", "window").split()
    if size != ["64", "3"]:
        raise Failure("window record: size and type %r, expected 64 bytes of REG_BINARY" % size)
    again = s.start_browser()
    s.driver("wait-window", WINDOW_MS)
    rect = s.window_rect()
    s.close_browser(again)
    if rect != (60, 50, 700, 530):
        raise Failure("after a restart the window is at %r, expected (60, 50, 700, 530)" % (rect,))
    # Closed maximised, it comes back restored at its normal rectangle.
    again = s.start_browser()
    s.driver("wait-window", WINDOW_MS)
    s.driver("maximize")
    s.close_browser(again)
    again = s.start_browser()
    s.driver("wait-window", WINDOW_MS)
    rect = s.window_rect()
    s.close_browser(again)
    if rect != (60, 50, 700, 530):
        raise Failure("closed maximised, it came back at %r" % (rect,))


def show_context_menu(s, name):
    """Opens the context menu on the last row, takes a screenshot of the
    window and the menu together, and closes the menu."""
    s.driver("context-menu")
    menu = tuple(int(v) for v in s.driver("wait-menu", TITLE_MS).split())
    window = s.window_rect()
    s.screenshot(name, (min(window[0], menu[0]), min(window[1], menu[1]),
                        max(window[2], menu[2]), max(window[3], menu[3])))
    s.driver("menu-close", TITLE_MS)
    s.driver("sync", TITLE_MS)


def case_context_menu(s):
    show_context_menu(s, "context-menu-en.png")


def case_language(s, demo):
    available = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE).stdout.decode()
    missing = []
    for lang, locale_name, text, codepage in LANGUAGES:
        if locale_name and locale_name not in available:
            missing.append(lang)
            continue
        process = s.start_browser([win_path(demo)], lang=lang)
        s.driver("wait-window", WINDOW_MS)
        s.driver("wait-title", "demo.cpk - Varkel4", TITLE_MS)
        if lang == "zh_CN.UTF-8":
            s.driver("command", IDM_SELECT_ALL)
            s.driver("sync", TITLE_MS)
            s.screenshot("browser-zh_CN.png", s.window_rect())
            show_context_menu(s, "context-menu-zh_CN.png")
        s.driver("command", IDM_EXTRACT)
        got = bytes.fromhex(s.driver("wait-dialog", TITLE_MS, lang=lang))
        if got != text.encode(codepage):
            raise Failure("%s: dialog title %r, expected %r" % (lang, got, text.encode(codepage)))
        if lang == "zh_CN.UTF-8":
            s.screenshot("extract-dialog-zh_CN.png", s.window_rect())
        s.driver("dialog-command", IDCANCEL, TITLE_MS)
        s.close_browser(process)
        print("  %s: %s" % (lang, text))
    if missing:
        raise Failure("locales not generated on this machine: %s (locale-gen)" % ", ".join(missing))


# Characters whose second byte in the system's code page is 0x5C.
DOUBLE_BYTE = [
    ("ja_JP.UTF-8", "ja_JP.utf8", "\u8868", "cp932"),  # 表
    ("zh_TW.UTF-8", "zh_TW.utf8", "\u8a31", "cp950"),  # 許
]


def case_double_byte(s, demo, files):
    available = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE).stdout.decode()
    for lang, locale_name, char, codepage in DOUBLE_BYTE:
        if locale_name not in available:
            raise Failure("locale %s not generated on this machine (locale-gen)" % lang)
        assert char.encode(codepage)[-1:] == b"\\"
        folder = os.path.join(s.args.work, "names", char)
        os.makedirs(folder, exist_ok=True)
        archive = os.path.join(folder, char + ".cpk")
        shutil.copyfile(demo, archive)
        # Two new folders, each ending in the character: the dialog creates
        # the chain.
        out_root = os.path.join(s.args.work, "names", "out " + char)
        out_dir = os.path.join(out_root, char)
        if os.path.exists(out_root):
            shutil.rmtree(out_root)
        process = s.start_browser([win_path(archive)], lang=lang)
        s.driver("wait-window", WINDOW_MS, lang=lang)
        s.driver("wait-title", char + ".cpk - Varkel4", TITLE_MS, lang=lang)
        s.driver("command", IDM_EXTRACT, lang=lang)
        s.driver("wait-dialog", TITLE_MS, lang=lang)
        s.driver("dialog-set", IDC_DEST_EDIT, win_path(out_dir), lang=lang)
        s.driver("dialog-command", IDOK, TITLE_MS, lang=lang)
        for rel, data in files.items():
            wait_for_file(os.path.join(out_dir, rel), data, lang)
        s.driver("sync", TITLE_MS, lang=lang)
        s.close_browser(process)
        print("  %s: %s" % (lang, char))


def main():
    parser = argparse.ArgumentParser()
    for name in ("browser", "cli", "driver", "wine-run", "prefix", "work", "screenshots"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--wine", default=os.environ.get("VARKEL_WINE", "/usr/lib/wine/wine64"))
    parser.add_argument("--only", nargs="*")
    args = parser.parse_args()
    for name in ("prefix", "work", "screenshots", "browser", "cli", "driver"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    os.makedirs(args.work, exist_ok=True)

    # A space in the folder name: Wine passes such a path in double quotes.
    data = os.path.join(args.work, "e2e data")
    os.makedirs(data, exist_ok=True)
    demo = os.path.join(data, "demo.cpk")
    other = os.path.join(data, "other.cpk")

    # Build folders share the prefix; one run at a time may use it, since a
    # run shuts down the prefix's wineserver and resets its registry.
    lock = open(args.prefix + ".run-lock", "w")
    deadline = time.time() + 600
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except OSError:
            if time.time() > deadline:
                print("another end-to-end run holds %s" % lock.name)
                return 1
            time.sleep(1)

    s = Session(args)
    results = []
    try:
        s.start_display()
        s.prepare_prefix()
        demo_files = make_tree(os.path.join(data, "demo"), "demo")
        make_tree(os.path.join(data, "other"), "other")
        for tree, archive in (("demo", demo), ("other", other)):
            if os.path.exists(archive):
                os.remove(archive)
            s.wine([args.cli, "pack", win_path(os.path.join(data, tree)), win_path(archive)])
        # Bring up Wine's desktop for the display before two programs start
        # side by side: a cold start that races for it can hang.
        s.driver("count")

        def run(name, body):
            if args.only and name not in args.only:
                return None
            print("case %s" % name, flush=True)
            try:
                value = body()
                results.append((name, None))
                return value
            except (Failure, subprocess.SubprocessError, OSError) as error:
                results.append((name, str(error)))
                print("  FAILED: %s" % error, flush=True)
                s.report_processes()
                s.stop_all()
                return None

        first = run("handoff", lambda: case_handoff(s, demo, other))
        if first is not None:
            run("raise-only", lambda: case_raise_only(s, first))
            out_dir = os.path.join(args.work, "out dir", "nested")
            other_files = demo_files_for(other)
            if run("extract", lambda: case_extract(s, other_files, out_dir) or True):
                run("skip-existing", lambda: case_skip_existing(s, other_files, out_dir))
            run("info", lambda: case_info(s, other_files))
            run("open-failure", lambda: case_open_failure(
                s, os.path.join(data, "other", "readme.txt")))
            run("context-menu", lambda: case_context_menu(s))
            run("about", lambda: case_about(s))
            run("keys", lambda: case_keys(s, first))
        s.stop_all()
        run("window-record", lambda: case_window_record(s))
        s.stop_all()
        run("language", lambda: case_language(s, demo))
        s.stop_all()
        run("double-byte", lambda: case_double_byte(s, demo, demo_files))
    finally:
        s.shutdown()

    failed = [r for r in results if r[1]]
    for name, error in results:
        print("%-14s %s" % (name, "FAILED: " + error if error else "ok"))
    return 1 if failed or not results else 0


def demo_files_for(archive):
    """The files the extraction of `archive` must produce."""
    tree = os.path.splitext(archive)[0]
    files = {}
    for base, _, names in os.walk(tree):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, tree)] = f.read()
    return files


if __name__ == "__main__":
    sys.exit(main())
