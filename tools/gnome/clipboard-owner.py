#!/usr/bin/python3
"""A native Wayland GTK 4 window that puts text in two types on the clipboard, as a user's copy
in an application would, and keeps offering it while it runs. Prints "owned" once it has.

  clipboard-owner.py TEXT HTML
"""
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402

text, html = sys.argv[1], sys.argv[2]


def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="Clipboard owner")
    window.present()

    def copy(*_):
        # A window takes the clipboard once it has the keyboard focus.
        if not window.is_active():
            return
        window.disconnect(handler)
        provider = Gdk.ContentProvider.new_union([
            Gdk.ContentProvider.new_for_bytes("text/plain;charset=utf-8", GLib.Bytes.new(text.encode())),
            Gdk.ContentProvider.new_for_bytes("text/html", GLib.Bytes.new(html.encode())),
        ])
        window.get_clipboard().set_content(provider)
        print("owned", flush=True)

    handler = window.connect("notify::is-active", copy)
    copy()


app = Gtk.Application(application_id="app.parlo.ClipboardOwner", flags=Gio.ApplicationFlags.NON_UNIQUE)
app.connect("activate", activate)
app.run([])
