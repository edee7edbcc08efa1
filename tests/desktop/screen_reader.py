# SPDX-License-Identifier: MIT
# Reads and drives the game from outside its process, as a screen reader does:
# through AT-SPI with pyatspi. One JSON request per line on stdin, one JSON
# answer per line on stdout. The session bus comes from the environment.
import json
import sys
import time

from gi.repository import Gio, GLib


def enable_accessibility():
    """Starts the accessibility bus and says a screen reader is listening, as one would."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync('org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties', 'Set',
                  GLib.Variant('(ssv)', ('org.a11y.Status', 'IsEnabled', GLib.Variant('b', True))),
                  None, Gio.DBusCallFlags.NONE, 5000, None)


enable_accessibility()
import pyatspi  # noqa: E402  (only once the accessibility bus is up)

events = []
# Objects as a client holds them between requests, by the name the request gave.
held = {}


def states(accessible):
    return sorted(pyatspi.stateToString(s) for s in accessible.getState().getStates())


# Roles are told apart by their number, which every release keeps: at-spi2-core
# 2.56 renamed "push button" to "button". The names here are the older ones.
RENAMED = {int(pyatspi.ROLE_PUSH_BUTTON): 'push button'}


def role(accessible):
    return RENAMED.get(int(accessible.getRole())) or accessible.getRoleName()


def node(accessible):
    return {'role': role(accessible), 'name': accessible.name,
            'description': accessible.description, 'states': states(accessible),
            'children': [node(child) for child in accessible]}


def application():
    """The game, the one application on this private bus."""
    apps = [app for app in pyatspi.Registry.getDesktop(0) if app is not None]
    return apps[0] if len(apps) == 1 else None


def window():
    app = application()
    return next(child for child in app if role(child) == 'frame')


def find(name, wanted=None):
    """The first object of that name (and role) below the application, breadth first."""
    app = application()
    todo = [app] if app is not None else []
    while todo:
        accessible = todo.pop(0)
        if accessible.name == name and (wanted is None or role(accessible) == wanted):
            return accessible
        todo.extend(child for child in accessible)
    raise LookupError('nothing named %r' % name)


def on_event(event):
    try:
        name = event.source.name
    except Exception:  # the source may be gone already
        name = None
    # A changed text travels with its event; anything else there is no text.
    text = event.any_data if isinstance(event.any_data, str) else None
    events.append({'type': str(event.type), 'name': name, 'detail1': event.detail1, 'text': text})


def answer(request):
    op = request['op']
    if op == 'applications':
        return {'names': [app.name for app in pyatspi.Registry.getDesktop(0) if app is not None]}
    if op == 'tree':
        return node(window())
    if op == 'states':
        return {'states': states(find(request['name'], request.get('role')))}
    if op == 'actions':
        action = find(request['name'], request.get('role')).queryAction()
        return {'actions': [{'name': action.getName(i), 'description': action.getDescription(i)}
                            for i in range(action.nActions)]}
    if op == 'do':
        done = find(request['name'], request.get('role')).queryAction().doAction(request['action'])
        return {'done': bool(done)}
    if op == 'hold':
        accessible = find(request['name'], request.get('role'))
        held[request['as']] = accessible
        return {'path': accessible.path}
    if op == 'held':
        # Asked of the object itself, not of the client's copy of its texts.
        accessible = held[request['as']]
        accessible.clear_cache()
        e = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        action = accessible.queryAction()
        return {'path': accessible.path, 'name': accessible.name, 'description': accessible.description,
                'extents': [e.x, e.y, e.width, e.height],
                'actions': [action.getName(i) for i in range(action.nActions)]}
    if op == 'at':
        hit = window().queryComponent().getAccessibleAtPoint(request['x'], request['y'], pyatspi.DESKTOP_COORDS)
        return {'name': hit.name, 'role': role(hit)} if hit is not None else {'name': None}
    if op == 'events':
        # Events arrive as the loop turns; a moment lets those on their way come in.
        end = time.monotonic() + request.get('wait', 0.3)
        context = GLib.MainContext.default()
        while time.monotonic() < end:
            context.iteration(False) or time.sleep(0.01)
        out = list(events)
        events.clear()
        return {'events': out}
    raise ValueError('unknown request %r' % op)


def on_request(source, condition):
    line = sys.stdin.readline()
    if not line:
        pyatspi.Registry.stop()
        return False
    try:
        reply = answer(json.loads(line))
    except Exception as error:  # every request gets its answer, failures too
        reply = {'error': '%s: %s' % (type(error).__name__, error)}
    sys.stdout.write(json.dumps(reply, ensure_ascii=False) + '\n')
    sys.stdout.flush()
    return True


pyatspi.Registry.registerEventListener(on_event, 'object:state-changed:focused', 'object:state-changed:selected',
                                       'object:property-change:accessible-description')
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_request)
sys.stdout.write(json.dumps({'ready': True}) + '\n')
sys.stdout.flush()
pyatspi.Registry.start()
