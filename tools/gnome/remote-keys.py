#!/usr/bin/python3
"""The keyboard of a headless GNOME session: types what lines written to a FIFO ask for,
through mutter's remote-desktop service (the input path GNOME's own remote desktop uses),
so the keys reach the compositor as a user's would, shortcuts included.
  down KEY…    presses the keys in order (X keysym names: Control_L, Alt_L, space)
  up KEY…      releases them in order
  tap KEY…     presses and releases each key in turn
Runs until killed; the remote-desktop session ends with it.

  remote-keys.py FIFO
"""
import ctypes
import os
import sys

from gi.repository import Gio, GLib

SERVICE = 'org.gnome.Mutter.RemoteDesktop'
SESSION = SERVICE + '.Session'

xkb = ctypes.CDLL('libxkbcommon.so.0')
xkb.xkb_keysym_from_name.restype = ctypes.c_uint32
xkb.xkb_keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]


def keysym(name):
    value = xkb.xkb_keysym_from_name(name.encode(), 0)
    if not value:
        raise ValueError('unknown key ' + name)
    return value


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, args=None):
        return bus.call_sync(SERVICE, path, interface, method, args, None, 0, 5000, None)

    session = call('/org/gnome/Mutter/RemoteDesktop', SERVICE, 'CreateSession').unpack()[0]
    call(session, SESSION, 'Start')

    def key(name, pressed):
        call(session, SESSION, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (keysym(name), pressed)))

    # Opened for writing too, so the last writer closing it is no end of input.
    with os.fdopen(os.open(sys.argv[1], os.O_RDWR), 'r') as fifo:
        print('ready', flush=True)
        for line in fifo:
            words = line.split()
            if not words:
                continue
            verb, names = words[0], words[1:]
            try:
                for name in names:
                    if verb in ('down', 'tap'):
                        key(name, True)
                    if verb in ('up', 'tap'):
                        key(name, False)
            except (ValueError, GLib.Error) as error:
                print('remote-keys:', error, file=sys.stderr, flush=True)


if __name__ == '__main__':
    main()
