#!/usr/bin/python3
"""A native Wayland GTK window showing a web page with a focused text area (WebKitGTK, as in
GNOME Web or Evolution): on the accessibility bus, but its field takes no text from there,
so text reaches it only by pasting. Writes what the text area holds to OUTPUT once the page
has the keyboard focus (OUTPUT appears then) and at every change.

  web-field.py OUTPUT
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gtk, WebKit2  # noqa: E402

output = sys.argv[1]
content = WebKit2.UserContentManager()
content.register_script_message_handler("field")


def changed(_manager, result):
    with open(output, "w") as out:
        out.write(result.get_js_value().to_string())


content.connect("script-message-received::field", changed)
view = WebKit2.WebView.new_with_user_content_manager(content)
view.load_html(
    "<textarea id=field autofocus></textarea><script>"
    "const field = document.getElementById('field'); field.focus();"
    "const tell = () => window.webkit.messageHandlers.field.postMessage(field.value);"
    "field.oninput = tell; window.onfocus = tell; if (document.hasFocus()) tell();"
    "</script>",
    None,
)
window = Gtk.Window(title="Web field")
window.set_default_size(600, 300)
window.add(view)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
