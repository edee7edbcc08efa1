#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the desktop's screen reader says about the game, heard from its speech output.

The game is the program named by VORLO_PROGRAM; each case runs it on its own
private desktop (orca_harness.OrcaSession).
"""

import os
import re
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
TIMEOUT = 20
# What the cells show, as the screen reader reads them.
EMPTY = "Κενή θέση"
SELECTED = ", επιλεγμένο"
TILE = {
    1: "Πάνω μπλε, αριστερά φούξια, δεξιά μαύρο, κάτω πράσινο",
    2: "Πάνω κίτρινο, αριστερά γαλάζιο, δεξιά μπλε, κάτω μαύρο",
    3: "Πάνω κόκκινο, αριστερά φούξια, δεξιά γαλάζιο, κάτω μαύρο",
}
# Tile 2 after a quarter turn clockwise: each colour one side on.
TURNED_2 = "Πάνω γαλάζιο, αριστερά μαύρο, δεξιά κίτρινο, κάτω μπλε"


class OrcaTest(unittest.TestCase):
    # Orca's own settings for the session.
    session_options = {}

    def setUp(self):
        self.assertTrue(os.access(PROGRAM, os.X_OK), "VORLO_PROGRAM names no program: %r" % PROGRAM)
        self.session = OrcaSession(**self.session_options).__enter__()
        self.addCleanup(self.session.close)
        self.session.new_speech()

    def until(self, pattern):
        # A failure shows what the screen reader logged and the game printed.
        try:
            return self.session.wait_for_speech(pattern, TIMEOUT)
        except orca_harness.HarnessError as e:
            self.fail("%s\n%s" % (e, self.session.diagnosis()))


class Heard(OrcaTest):

    def test_window_is_announced_by_title_and_role(self):
        self.session.launch([PROGRAM])
        self.assertEqual(self.until(r"^Vorlo frame\.$"), ["Vorlo frame."])

    def test_help_box_is_read_whole_then_its_button_and_closing_returns_to_the_window(self):
        self.session.launch([PROGRAM])
        self.until(r"^Vorlo frame\.$")
        # At once, without waiting for the focused cell to be read: a key
        # leaves the screen reader's idea of the active window alone, so the
        # box is presented as it comes up. Under heavy load the screen reader
        # now and then takes in the box's activation late and then reads only
        # its button; that race is its own, so the box is opened again, a few
        # times at most, and must be read whole once.
        tries = []
        for _ in range(3):
            self.session.key("F1")
            heard = self.until(r"^OK push button\.$")
            tries.append(heard[-2:])
            if heard[-2:] == ["Vorlo dialog " + HELP_TEXT, "OK push button."]:
                break
            self.session.key("Escape")
            self.until(r"^Vorlo frame\.$")
        self.assertEqual(tries[-1], ["Vorlo dialog " + HELP_TEXT, "OK push button."], "heard: %r" % tries)
        self.session.key("Return")
        self.assertEqual(self.until(r"^Vorlo frame\.$")[-1], "Vorlo frame.")

    def test_a_short_game_by_keys_is_told_step_by_step_without_asking(self):
        self.session.launch([PROGRAM])
        self.until(r"^Vorlo frame\.$")
        self.heard_cell("Θήκη 1", TILE[1])
        # Select c2, move it to p2, turn it, select and deselect it there. A
        # key that moves the focus reads the cell it reaches; one that changes
        # the focused cell (no name here) reads what that cell now shows.
        steps = [
            ("Right", "Θήκη 2", TILE[2]),
            ("Return", None, TILE[2] + SELECTED),
            ("Tab", "Ταμπλό 2", EMPTY),
            ("space", None, TILE[2]),
            ("r", None, TURNED_2),
            ("Return", None, TURNED_2 + SELECTED),
            ("space", None, TURNED_2),
        ]
        for key, name, description in steps:
            with self.subTest(key=key, name=name, description=description):
                self.session.key(key)
                if name:
                    self.heard_cell(name, description)
                else:
                    self.heard_change(description)

    def heard_cell(self, name, description):
        """The cell read as a newly focused button: its name and role, then what it shows."""
        heard = self.until("^%s\\.$" % re.escape(description))
        self.assertGreaterEqual(len(heard), 2, heard)
        self.assertEqual(heard[-2], name + " push button.", heard)

    def heard_change(self, description):
        """What the focused cell now shows, read as a change of the cell that has
        the focus: no cell is announced as newly focused."""
        heard = self.until("^%s$" % re.escape(description))
        self.assertEqual([u for u in heard if u.endswith(" push button.")], [], heard)


class MouseReview(OrcaTest):
    session_options = {"mouse_review": True, "settings": {"presentToolTips": True}}

    def found(self, at, what):
        try:
            return self.session.wait_for_log(r"MOUSE REVIEW: Object at \(%d, %d\) is %s$" % (at[0], at[1], re.escape(what)),
                                             TIMEOUT)
        except orca_harness.HarnessError as e:
            self.fail("%s\n%s" % (e, self.session.diagnosis()))

    def test_the_cell_under_the_pointer_is_read_by_name_and_picture_never_a_backdrop(self):
        self.session.launch([PROGRAM])
        self.until(r"^Vorlo frame\.$")
        self.until("^%s\\.$" % re.escape(TILE[1]))
        # c1 overlaps nothing, so its extents are its place in the client area.
        x, y, _, _ = self.session.extents("Θήκη 1")
        origin = (x - 352, y - 16)
        # Client points; where board cells share a row or column of pixels the
        # one on top is what a press reaches.
        probes = [
            ("inside p5", (169, 169), "Ταμπλό 5", EMPTY),
            ("p1|p2", (118, 67), "Ταμπλό 2", EMPTY),
            ("the tray's margin", (348, 60), None, None),
            ("inside c1", (403, 67), "Θήκη 1", TILE[1]),
            ("p1+p2+p4+p5", (118, 118), "Ταμπλό 5", EMPTY),
            ("p1/p4", (67, 118), "Ταμπλό 4", EMPTY),
            ("the gap between c1 and c2", (459, 60), None, None),
            ("inside c3", (627, 67), "Θήκη 3", TILE[3]),
            ("the board's last pixel", (322, 322), "Ταμπλό 9", EMPTY),
            ("select c1", "Return", None, None),
            ("c1 just marked", (420, 80), "Θήκη 1", TILE[1] + SELECTED),
        ]
        for where, point, name, description in probes:
            with self.subTest(where=where):
                if isinstance(point, str):
                    self.session.key(point)
                    self.until("^%s$" % re.escape(TILE[1] + SELECTED))
                    continue
                at = (origin[0] + point[0], origin[1] + point[1])
                self.session.move_pointer(*at)
                if name is None:
                    self.found(at, "None")
                    continue
                self.found(at, "[push button | %s]" % name)
                heard = self.until("^%s\\.$" % re.escape(description))
                self.assertGreaterEqual(len(heard), 2, heard)
                self.assertEqual(heard[-2], name + " push button.", heard)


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
