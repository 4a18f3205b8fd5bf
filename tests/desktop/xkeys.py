#!/usr/bin/python3
"""The X keyboard by its keys, through XTest: each key named by the keysym the current layout
prints on it, pressed as that one physical key (xdotool would add modifiers of its own, such as
Super_L before Super_R). Also another X client that holds a key combination, as a desktop's
own shortcuts do.

  xkeys.py press KEYSYM…          presses the keys in order, releases them in reverse
  xkeys.py down KEYSYM… | up KEYSYM…
  xkeys.py hold KEYSYM MODIFIER…  grabs the combination (e.g. hold j Control Mod1), prints
                                  "held" once the server granted it, and keeps it until
                                  terminated
  xkeys.py embed-focus WINDOW     tells the window (a number) it has the keyboard focus in
                                  its XEmbed embedder (XEMBED_FOCUS_IN), as a tray does for
                                  the icon embedded in it; the X input focus stays where it is
"""
import ctypes
import signal
import sys

MASKS = {"Shift": 1, "Lock": 2, "Control": 4, "Mod1": 8, "Mod2": 16, "Mod4": 64}
GRAB_MODE_ASYNC = 1

x = ctypes.cdll.LoadLibrary("libX11.so.6")
xtest = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                       ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def keycode(display, name):
    code = x.XKeysymToKeycode(display, x.XStringToKeysym(name.encode()))
    if code == 0:
        sys.exit(f"no key for '{name}' in this layout")
    return code


def send(display, names, down):
    for name in names:
        xtest.XTestFakeKeyEvent(display, keycode(display, name), int(down), 0)
        x.XSync(display, 0)


def hold(display, name, modifiers):
    mask = 0
    for modifier in modifiers:
        mask |= MASKS[modifier]
    root = x.XDefaultRootWindow(display)
    # With and without Caps Lock and Num Lock, as a desktop's shortcut daemon grabs.
    for locks in (0, MASKS["Lock"], MASKS["Mod2"], MASKS["Lock"] | MASKS["Mod2"]):
        x.XGrabKey(display, keycode(display, name), mask | locks, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
    x.XSync(display, 0)  # a refused grab ends the process here (Xlib's default error handler)
    print("held", flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    signal.pause()


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
XEMBED_FOCUS_IN = 4
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]


def embed_focus(display, window):
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = x.XInternAtom(display, b"_XEMBED", 0)
    event.xclient.format = 32
    event.xclient.data[0] = 0  # CurrentTime
    event.xclient.data[1] = XEMBED_FOCUS_IN
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XSync(display, 0)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    command, names = sys.argv[1], sys.argv[2:]
    if command == "press":
        send(display, names, True)
        send(display, reversed(names), False)
    elif command in ("down", "up"):
        send(display, names, command == "down")
    elif command == "embed-focus":
        embed_focus(display, int(names[0], 0))
    elif command == "hold":
        hold(display, names[0], names[1:])
    else:
        sys.exit(__doc__)


main()
