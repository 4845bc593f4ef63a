#!/usr/bin/python3
"""What a screen reader sees of korvane over AT-SPI; driven by
test_e2e_accessibility.

  atspi_walk.py tree               every accessible of korvane's windows, one JSON object a line
  atspi_walk.py press NAME         runs the press action of the accessible named NAME
  atspi_walk.py text NAME          the text, caret and caret's line of the text named NAME, as JSON
  atspi_walk.py insert NAME AT S [N]
                                   inserts S (N times) at offset AT of the text named NAME and
                                   prints what korvane announces meanwhile, one JSON object a line
"""
import json
import sys

import pyatspi
from gi.repository import GLib


def korvane():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == 'korvane':
            return app
    sys.exit('korvane is not on the accessibility bus')


def walk(node, window=''):
    yield node, window
    for child in node:
        if child is not None:
            yield from walk(child, window or child.name)


def find(name):
    for node, _ in walk(korvane()):
        if node.name == name and node.getState().contains(pyatspi.STATE_SHOWING):
            return node
    sys.exit('no accessible named ' + name)


def tree():
    for node, window in walk(korvane()):
        try:
            action = node.queryAction()
            actions = [action.getName(i) for i in range(action.nActions)]
        except NotImplementedError:
            actions = []
        state = node.getState()
        print(json.dumps({'window': window, 'role': node.getRoleName(), 'name': node.name,
                          'description': node.description, 'actions': actions,
                          'focusable': state.contains(pyatspi.STATE_FOCUSABLE),
                          'showing': state.contains(pyatspi.STATE_SHOWING)},
                         ensure_ascii=False))


def press(name):
    action = find(name).queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if 'Press' not in names:
        sys.exit('%s has no press action: %s' % (name, names))
    action.doAction(names.index('Press'))


def text(name):
    t = find(name).queryText()
    caret = t.caretOffset
    line, start, end = t.getTextAtOffset(caret, pyatspi.TEXT_BOUNDARY_LINE_START)
    print(json.dumps({'text': t.getText(0, -1), 'count': t.characterCount, 'caret': caret,
                      'line': line, 'lineStart': start, 'lineEnd': end}, ensure_ascii=False))


def insert(name, at, s, times='1'):
    s = s * int(times)
    target = find(name)

    def heard(event):
        print(json.dumps({'type': event.type, 'detail1': event.detail1, 'detail2': event.detail2,
                          'text': event.any_data if isinstance(event.any_data, str) else None},
                         ensure_ascii=False), flush=True)

    def edit():
        target.queryEditableText().insertText(int(at), s, len(s))
        return False

    pyatspi.Registry.registerEventListener(heard, 'object:text-changed', 'object:text-caret-moved')
    # The application learns of the listener over the bus: wait before the edit.
    GLib.timeout_add(500, edit)
    GLib.timeout_add(2500, lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()


if __name__ == '__main__':
    command, arguments = sys.argv[1], sys.argv[2:]
    {'tree': tree, 'press': press, 'text': text, 'insert': insert}[command](*arguments)
