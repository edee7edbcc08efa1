#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Starts the screen reader beside any others of the same user: orca_launch.py LOG [orca options].

The stock launcher refuses to start while any process of this user is named
"orca", and names itself so; both would tie parallel sessions together. This
runs the same launcher with those two steps left out, and writes the debug
log line by line in UTF-8 so it can be read as it grows.
"""

import runpy
import sys

LAUNCHER = "/usr/bin/orca"


def main():
    log_path, options = sys.argv[1], sys.argv[2:]
    launcher = runpy.run_path(LAUNCHER, run_name="orca_launcher")
    start = launcher["main"]
    for name in ("otherOrcas", "setProcessName"):
        if name not in start.__globals__:
            sys.exit("%s has no %s(); this launcher fits Orca 43" % (LAUNCHER, name))
    start.__globals__["otherOrcas"] = lambda: []
    start.__globals__["setProcessName"] = lambda name: False

    from orca import debug
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(log_path, "w", encoding="utf-8", buffering=1)
    sys.argv = ["orca"] + options
    sys.exit(start())


if __name__ == "__main__":
    main()
