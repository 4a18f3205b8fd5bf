#pragma once

// Whether a compositing manager runs on the display of this application's X connection:
// it owns the _NET_WM_CM_S<screen> selection. Without one, translucent windows show black
// where they should be clear. False when the application is not on X11.
bool x11CompositorRunning();
