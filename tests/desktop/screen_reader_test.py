#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the desktop's screen reader says about the game, heard from its speech output.

The game is the program named by VORLO_PROGRAM; each case runs it on its own
private desktop (orca_harness.OrcaSession).
"""

import os
import sys
import unittest

# The harness is imported from the source tree, which stays free of byte code.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orca_harness  # noqa: E402
from orca_harness import OrcaSession  # noqa: E402

PROGRAM = os.environ.get("VORLO_PROGRAM", "")
HELP_TEXT = (
    "Προσπαθήστε να τοποθετήσετε αριστερά τα 9 τετράγωνα, έτσι ώστε κάθε μπάλα να έχει το ίδιο χρώμα! "
    "Με απλό click επιλέγετε και κατόπιν τοποθετείτε ένα τετράγωνο. "
    "Με δεξί click περιστρέφετε το τετράγωνο κατά τη φορά των δεικτών του ρολογιού.")
# Where "Βοήθεια" lies in the menu bar, from the window's client origin.
HELP_MENU = (30, 10)
TIMEOUT = 20


class Heard(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.access(PROGRAM, os.X_OK), "VORLO_PROGRAM names no program: %r" % PROGRAM)
        self.session = OrcaSession().__enter__()
        self.addCleanup(self.session.close)
        self.session.new_speech()

    def until(self, pattern):
        # A failure shows what the screen reader logged and the game printed.
        try:
            return self.session.wait_for_speech(pattern, TIMEOUT)
        except orca_harness.HarnessError as e:
            self.fail("%s\n%s" % (e, self.session.diagnosis()))

    def test_window_is_announced_by_title_and_role(self):
        self.session.launch([PROGRAM])
        self.assertEqual(self.until(r"^Vorlo frame\.$"), ["Vorlo frame."])

    def test_help_box_is_read_whole_then_its_button_and_closing_returns_to_the_window(self):
        self.session.launch([PROGRAM])
        self.until(r"^Vorlo frame\.$")
        # The cell that holds the focus at start is read next, and all of it
        # must be said before the box comes up.
        self.until(r"^Πάνω μπλε, αριστερά φούξια, δεξιά μαύρο, κάτω πράσινο\.$")
        # A press that the screen reader takes in only after the box is up
        # makes it take the box for already presented.
        self.session.quiet(1.0)
        x, y = self.session.client_origin(self.session.window("Vorlo"))
        self.session.click(x + HELP_MENU[0], y + HELP_MENU[1])
        self.assertEqual(self.until(r"^OK push button\.$"), ["Vorlo dialog " + HELP_TEXT, "OK push button."])
        self.session.key("Return")
        self.assertEqual(self.until(r"^Vorlo frame\.$")[-1], "Vorlo frame.")


class Sessions(unittest.TestCase):
    def test_two_at_once_each_hear_their_own_game_and_leave_no_process(self):
        # The stock screen reader will not start beside another of the same user,
        # and a daemon that escapes teardown would outlive the test.
        started = []
        with OrcaSession() as first, OrcaSession() as second:
            self.assertNotEqual(first.display, second.display)
            for session in (first, second):
                session.new_speech()
                session.launch([PROGRAM])
            for session in (first, second):
                self.assertEqual(session.wait_for_speech(r"^Vorlo frame\.$", TIMEOUT), ["Vorlo frame."])
                ours = session.processes()
                names = sorted(map(_program, ours))
                # The session bus and the accessibility bus each have a daemon.
                self.assertEqual(names.count("dbus-daemon"), 2, names)
                for needed in ("Xvfb", "openbox", "at-spi-bus-launcher", "at-spi2-registryd",
                               "speech-dispatcher", "sd_generic", "vorlo"):
                    self.assertIn(needed, names)
                started += ours
        alive = [p for p in started if _alive(p)]
        self.assertEqual(alive, [], "still running: %r" % [_program(p) for p in alive])


def _program(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return os.path.basename(f.read().split(b"\0")[0].decode())
    except OSError:
        return None


def _alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


if __name__ == "__main__":
    orca_harness.exit_on_terminate()
    unittest.main()
