#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A desktop with a screen reader, started from nothing and torn down whole.

OrcaSession starts a private X server, a window manager, a session bus with
the accessibility bus, a speech server whose synthesizer writes every
utterance to a file, and the screen reader; it starts programs there, sends
them real keys and pointer events through XTest, and returns what the screen
reader says as it says it. Everything lives in one private directory, with a
display number the X server picks itself, so sessions run side by side.

As a command it runs one program and prints what is heard after each step:
  orca_harness.py [--mouse-review] [--steps 'Right Return move:X,Y click:X,Y'] -- PROGRAM ARGS...
"""

import argparse
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ORCA = "/usr/bin/orca"
# Utterances end with this in the speech file: an utterance may hold line breaks.
RECORD_END = b"\x1e\n"
# Marks every process of one session, so teardown stops its own and no other's.
MARK = "VORLO_ORCA_SESSION"

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
_libc = ctypes.CDLL(None, use_errno=True)


class HarnessError(RuntimeError):
    pass


def _wait_until(done, timeout, what, step=0.05):
    end = time.monotonic() + timeout
    while True:
        result = done()
        if result:
            return result
        if time.monotonic() >= end:
            raise HarnessError("gave up waiting for " + what)
        time.sleep(step)


def _die_with_parent():
    # Should the harness itself be killed, what it started goes too.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)


def _orca_python():
    # The interpreter the screen reader was installed for, whatever python3 PATH finds.
    with open(ORCA) as f:
        line = f.readline()
    return line[2:].strip() if line.startswith("#!") else "/usr/bin/python3"


def _descendants_of(pid):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        kids = [p for p, pp in parents.items() if pp == parent]
        found += kids
        todo += kids
    return found


def _has_mark(pid, value):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            return ("%s=%s" % (MARK, value)).encode() in f.read().split(b"\0")
    except OSError:
        return False


def _reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


class _Tail:
    """Reads a growing file in whole records as they arrive."""

    def __init__(self, path, end):
        self.path, self.end = path, end
        self.offset = 0
        self.partial = b""

    def read(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return []
        self.offset += len(data)
        self.partial += data
        records = self.partial.split(self.end)
        self.partial = records.pop()
        return [r.decode("utf-8") for r in records]


class OrcaSession:
    """One private desktop with a screen reader; use it as a context manager.

    mouse_review turns on the screen reader's reading of what lies under the
    pointer; settings are further preferences by their Orca names, e.g.
    {"presentToolTips": True} (which also adds descriptions in mouse review)
    or {"enableKeyEcho": False}.
    """

    def __init__(self, mouse_review=False, settings=None, size=(1280, 1024), start_timeout=30):
        self.settings = dict(settings or {})
        if mouse_review:
            self.settings["enableMouseReview"] = True
        self.size = size
        self.start_timeout = start_timeout
        self.dir = None
        self.display = None
        self.env = {}
        self._processes = []  # (name, Popen), in start order
        self._programs = 0
        self._speech = self._log = None
        self._spoken, self._log_lines = [], []
        self._speech_seen = self._log_seen = 0

    # Start-up.

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        if _libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise HarnessError("prctl: " + os.strerror(ctypes.get_errno()))
        self.dir = tempfile.mkdtemp(prefix="vorlo-orca-")
        for sub in ("home", "config", "data", "cache", "runtime", "orca-prefs", "speech/modules"):
            os.makedirs(self._path(sub), mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if k in ("PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")}
        env.setdefault("PATH", "/usr/bin:/bin")
        env.update({
            MARK: self.dir,
            "HOME": self._path("home"),
            "XDG_CONFIG_HOME": self._path("config"),
            "XDG_DATA_HOME": self._path("data"),
            "XDG_CACHE_HOME": self._path("cache"),
            "XDG_RUNTIME_DIR": self._path("runtime"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "GSETTINGS_BACKEND": "memory",
            "QT_QPA_PLATFORM": "xcb",
        })
        self.env = env
        self._start_x()
        self._start_buses()
        self._start_window_manager()
        self._start_speech()
        self._start_orca()

    def _path(self, *parts):
        return os.path.join(self.dir, *parts)

    def _spawn(self, name, argv, env=None, pass_fds=()):
        with open(self._path(name + ".out"), "wb") as out:
            proc = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=out, pass_fds=pass_fds, preexec_fn=_die_with_parent)
        self._processes.append((name, proc))
        return proc

    def _spawn_reporting(self, name, argv):
        """Starts a server that writes one line to a descriptor when ready; returns that line."""
        read_fd, write_fd = os.pipe()
        argv = [a.replace("{fd}", str(write_fd)) for a in argv]
        try:
            self._spawn(name, argv, pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        with os.fdopen(read_fd, "rb") as pipe:
            line = pipe.readline().decode().strip()
        if not line:
            raise HarnessError("%s did not start:\n%s" % (name, self._read(name + ".out")))
        return line

    def _start_x(self):
        width, height = self.size
        number = self._spawn_reporting("xvfb", [
            "Xvfb", "-displayfd", "{fd}", "-screen", "0", "%dx%dx24" % (width, height),
            "-nolisten", "tcp", "-noreset"])
        self.display = ":" + number
        self.env["DISPLAY"] = self.display

    def _start_buses(self):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._spawn_reporting("dbus", [
            "dbus-daemon", "--session", "--nofork", "--nosyslog",
            "--address=unix:path=" + self._path("runtime", "bus"), "--print-address={fd}"])
        # Started by hand rather than on demand, so that it is one of ours.
        self._spawn("a11y-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        _wait_until(lambda: self._bus_has("org.a11y.Bus"), self.start_timeout, "the accessibility bus")

    def _bus_has(self, name):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
            env=self.env, capture_output=True, text=True)
        return result.returncode == 0 and "boolean true" in result.stdout

    def _start_window_manager(self):
        # Mouse review asks the window manager which window lies under the pointer.
        ready = self._path("wm-ready")
        self._spawn("openbox", ["openbox", "--sm-disable", "--startup", "touch " + ready])
        _wait_until(lambda: os.path.exists(ready), self.start_timeout, "the window manager")

    def _start_speech(self):
        spoken = self._path("spoken.txt")
        open(spoken, "wb").close()
        config = self._path("speech")
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write('LogLevel 3\nLogDir "%s"\n' % self.dir)
            # No sound card; the one module plays nothing, anything else gets ALSA's null device.
            f.write('AudioOutputMethod "alsa"\nAudioALSADevice "null"\n')
            f.write('AddModule "file" "sd_generic" "file.conf"\nDefaultModule file\nDefaultLanguage "en"\n')
        with open(os.path.join(config, "modules", "file.conf"), "w") as f:
            # $DATA arrives escaped for a single-quoted shell word; dotconf
            # takes one level of backslashes, the shell the next.
            f.write(r"""GenericExecuteSynth "printf '%%s\\036\\n' '$DATA' >> '%s'" """ % spoken + "\n")
            f.write('AddVoice "en" "male1" "file"\n')
            # A language without a character set here is recoded to ISO-8859-1.
            for lang in ("en", "en-US", "el"):
                f.write('GenericLanguage "%s" "%s" "utf-8"\n' % (lang, lang))
            # One utterance, one record: no splitting at full stops.
            f.write('GenericMaxChunkLength 100000\nGenericDelimiters "\x7f"\n')
        socket = self._path("runtime", "speechd.sock")
        self.env["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        self._spawn("speechd", ["speech-dispatcher", "--run-single", "--timeout", "0",
                                "--config-dir", config, "--communication-method", "unix_socket",
                                "--socket-path", socket, "--pid-file", self._path("speechd.pid"),
                                "--log-dir", self.dir])
        _wait_until(lambda: os.path.exists(socket), self.start_timeout, "the speech server")
        self._speech = _Tail(spoken, RECORD_END)

    def _start_orca(self):
        if self.settings:
            with open(self._path("orca-prefs", "user-settings.conf"), "w") as f:
                json.dump({"general": self.settings, "profiles": {"default": {"profile": ["Default", "default"]}},
                           "keybindings": {}, "pronunciations": {}}, f)
        self._log = _Tail(self._path("orca.log"), b"\n")
        self._spawn("orca", [_orca_python(), os.path.join(HERE, "orca_launch.py"), self._path("orca.log"),
                             "--user-prefs", self._path("orca-prefs")])
        self.wait_for_log(r"ORCA: Starting ATSPI registry", self.start_timeout)
        self.wait_for_speech(r"^Screen reader on\.$", self.start_timeout)

    def _read(self, name):
        try:
            with open(self._path(name), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    # Programs and input.

    def launch(self, argv, env=None):
        """Starts a program on this desktop, stopped at close; its output is in program<N>.out."""
        full = dict(self.env)
        full.update(env or {})
        name = "program%d" % self._programs
        self._programs += 1
        return self._spawn(name, [str(a) for a in argv], env=full)

    def program_output(self, number=0):
        return self._read("program%d.out" % number)

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True)
        if result.returncode != 0:
            raise HarnessError("xdotool %s: %s" % (" ".join(map(str, args)), result.stderr.strip()))
        return result.stdout

    def key(self, *names):
        """Presses and releases each key in turn (xdotool names: Right, Return, space, F1, alt+F4)."""
        for name in names:
            self.xdotool("key", "--clearmodifiers", name)

    def move_pointer(self, x, y):
        self.xdotool("mousemove", x, y)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y, "click", button)

    def window(self, title, timeout=20):
        """The id of a mapped window whose whole title is `title`."""
        def found():
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)],
                               env=self.env, capture_output=True, text=True)
            ids = r.stdout.split()
            return ids[0] if ids else None
        return _wait_until(found, timeout, "a window named " + title)

    def client_origin(self, window):
        """Where the window's client area starts on the screen.

        xwininfo rather than xdotool, whose position leaves out the frame
        that the window manager puts around the window.
        """
        out = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, check=True,
                             capture_output=True, text=True).stdout
        x = re.search(r"Absolute upper-left X:\s+(-?\d+)", out)
        y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", out)
        return int(x.group(1)), int(y.group(1))

    # What the screen reader says.

    def spoken(self):
        """Every utterance that has reached the synthesizer, in order."""
        self._spoken += self._speech.read()
        return list(self._spoken)

    def new_speech(self):
        """The utterances after those already taken by new_speech or wait_for_speech."""
        spoken = self.spoken()
        fresh = spoken[self._speech_seen:]
        self._speech_seen = len(spoken)
        return fresh

    def wait_for_speech(self, pattern, timeout=10):
        """Waits for an utterance after those already taken that matches the
        regular expression; takes and returns the utterances up to it."""
        regex = re.compile(pattern)

        def match():
            spoken = self.spoken()
            for i in range(self._speech_seen, len(spoken)):
                if regex.search(spoken[i]):
                    taken = spoken[self._speech_seen:i + 1]
                    self._speech_seen = i + 1
                    return taken
            return None
        try:
            return _wait_until(match, timeout, "speech")
        except HarnessError:
            raise HarnessError("nothing spoken matched %r; heard %r" % (pattern, self.spoken()[self._speech_seen:]))

    def quiet(self, period=1.0, timeout=20):
        """Waits until nothing new has been spoken for `period` seconds."""
        end = time.monotonic() + timeout
        count, since = len(self.spoken()), time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.05)
            now = len(self.spoken())
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= period:
                return
        raise HarnessError("speech never went quiet; heard %r" % self.spoken()[-5:])

    def log(self):
        """The screen reader's debug log so far, line by line."""
        self._log_lines += self._log.read()
        return list(self._log_lines)

    def wait_for_log(self, pattern, timeout=10):
        regex = re.compile(pattern)
        orca = dict(self._processes)["orca"]

        def match():
            lines = self.log()
            for i in range(self._log_seen, len(lines)):
                if regex.search(lines[i]):
                    self._log_seen = i + 1
                    return lines[i]
            if orca.poll() is not None:
                raise HarnessError("the screen reader ended:\n" + self._read("orca.out")[-3000:])
            return None
        return _wait_until(match, timeout, "a log line matching " + pattern)

    def spoken_in_log(self):
        """What the log says was sent to speech, one line per utterance (for diagnosis)."""
        found = (re.search(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?\{.*\}$", line) for line in self.log())
        return [m.group(1) for m in found if m]

    def diagnosis(self, lines=60):
        """The end of the log and of each program's output, for a failure message."""
        parts = ["--- screen reader log (end) ---"] + self.log()[-lines:]
        for n in range(self._programs):
            parts += ["--- program%d output ---" % n, self.program_output(n)[-3000:]]
        return "\n".join(parts)

    def processes(self):
        """The process ids of everything this session runs now, its programs included."""
        return [p for p in _descendants_of(os.getpid()) if _has_mark(p, self.dir)]

    # Teardown.

    def close(self):
        # Last started, first stopped: each goes before what it depends on.
        for name, proc in reversed(self._processes):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        # Whatever they started and left behind has become ours.
        if self.dir:
            for attempt in range(40):
                left = self.processes()
                if not left:
                    break
                for pid in left:
                    try:
                        os.kill(pid, signal.SIGTERM if attempt < 20 else signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                time.sleep(0.1)
                _reap()
            else:
                raise HarnessError("processes outlived the session: %r" % left)
        _reap()
        self._processes.clear()
        if self.dir:
            if os.environ.get("VORLO_KEEP_ORCA_DIR"):
                print("kept " + self.dir, file=sys.stderr)
            else:
                shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None


def exit_on_terminate():
    """Lets a SIGTERM unwind, so that sessions close on the way out."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mouse-review", action="store_true")
    parser.add_argument("--setting", action="append", default=[], metavar="NAME=JSON",
                        help="a screen reader preference, e.g. presentToolTips=true")
    parser.add_argument("--steps", default="",
                        help="spaced steps: xdotool key names, move:X,Y, click:X,Y, sleep:SECONDS")
    parser.add_argument("--settle", type=float, default=1.5, help="seconds of silence that end each step")
    parser.add_argument("--log", help="copy the screen reader's debug log here")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    program = args.program[1:] if args.program[:1] == ["--"] else args.program
    settings = {k: json.loads(v) for k, v in (s.split("=", 1) for s in args.setting)}
    exit_on_terminate()
    with OrcaSession(mouse_review=args.mouse_review, settings=settings) as session:
        session.new_speech()
        if program:
            session.launch(program)
        session.quiet(args.settle, 60)
        print("[start]", *session.new_speech(), sep="\n  ")
        for step in args.steps.split():
            kind, _, arg = step.partition(":")
            if kind == "sleep" and arg:
                time.sleep(float(arg))
            elif kind in ("move", "click") and arg:
                x, y = arg.split(",")
                (session.move_pointer if kind == "move" else session.click)(int(x), int(y))
            else:
                session.key(step)
            session.quiet(args.settle, 60)
            print("[%s]" % step, *session.new_speech(), sep="\n  ")
        if args.log:
            with open(args.log, "w", encoding="utf-8") as f:
                f.write("\n".join(session.log()) + "\n")


if __name__ == "__main__":
    main()
