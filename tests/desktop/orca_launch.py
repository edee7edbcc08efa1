#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Starts the screen reader beside any others of the same user: orca_launch.py LOG [orca options].

The stock launcher refuses to start while any process of this user is named
"orca", and names itself so; both would tie parallel sessions together. This
runs the same launcher with those two steps left out, and writes the debug
log line by line in UTF-8 so it can be read as it grows. The launcher's own
names for the two steps changed across releases; either spelling is found.
"""

import runpy
import sys

LAUNCHER = "/usr/bin/orca"
STEPS = {
    "the search for other instances": (("otherOrcas", "other_orcas"), lambda: []),
    "the renaming of the process": (("setProcessName", "set_process_name"), lambda name: False),
}


def main():
    log_path, options = sys.argv[1], sys.argv[2:]
    launcher = runpy.run_path(LAUNCHER, run_name="orca_launcher")
    start = launcher["main"]
    for what, (names, replacement) in STEPS.items():
        found = [name for name in names if name in start.__globals__]
        if not found:
            sys.exit("%s has none of %s for %s" % (LAUNCHER, ", ".join(names), what))
        start.__globals__[found[0]] = replacement

    from orca import debug
    debug.debugLevel = debug.LEVEL_ALL
    if hasattr(debug, "eventDebugLevel"):
        debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(log_path, "w", encoding="utf-8", buffering=1)
    sys.argv = ["orca"] + options
    sys.exit(start())


if __name__ == "__main__":
    main()
