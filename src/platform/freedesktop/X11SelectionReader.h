#pragma once

#include "platform/Pasteboarding.h"

#include <chrono>
#include <cstddef>

// Reads every format of an X selection (CLIPBOARD or PRIMARY) over a connection of its own,
// as any other client would ask the owner, so that the caller's event loop is not involved
// and an owner that is slow, stopped or huge costs a bounded time and memory. Blocks the
// calling thread: run it on a worker.
//
// Formats are named as Qt names them when it serves a clipboard (the string targets
// UTF8_STRING, text/plain, STRING and TEXT together as "text/plain", other targets, GTK's
// "text/plain;charset=utf-8" among them, by their atom name), so that putting them back
// through QClipboard offers the same targets again. The
// selection protocol's own targets (TARGETS, MULTIPLE, TIMESTAMP, SAVE_TARGETS, …) and
// references to server resources (PIXMAP, BITMAP, DRAWABLE) are not content and are left out.
namespace X11SelectionReader {

struct Limits
{
    // All formats together; a format that would pass it is left out.
    size_t totalBytes = 64u << 20;
    // The owner's first answer (its list of formats): a running owner answers at once.
    std::chrono::milliseconds firstAnswer{500};
    // The whole read.
    std::chrono::milliseconds total{2000};
};

// What the selection holds; empty when there is no owner or no display. Formats left out by
// the limits, or an owner that does not answer, make the contents not whole.
PasteboardContents read(Pasteboarding::Selection selection, const Limits &limits = {});

} // namespace X11SelectionReader
