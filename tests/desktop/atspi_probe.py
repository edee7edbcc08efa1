#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Prints the top-level accessibles of the application "vorlo" as AT-SPI shows
# them to assistive technology, one a line: role|name|state,state,...
import pyatspi

desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is None or app.name != "vorlo":
        continue
    for j in range(app.childCount):
        window = app.getChildAtIndex(j)
        states = sorted(pyatspi.stateToString(s) for s in window.getState().getStates())
        print(f"{window.getRoleName()}|{window.name}|{','.join(states)}")
