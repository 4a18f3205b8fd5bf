// Delay from a key event sent to the X server (XTest) to the hotkey service's pressed signal, for a
// key combination (passive grab) and a single modifier key (XInput 2 raw events), beside
// the server's own round trip for a key event (XTest + XSync) measured in the same run.
#include "platform/x11/X11HotKeys.h"
#include "shortcuts/HotkeyService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each loop below runs this many presses and as many baseline round trips, so the baseline ends
// with twice this count of samples.
constexpr int kRounds = 100;

struct Figures
{
    double median;
    double p95;
};

// Takes the samples by value and sorts its own copy; the vector must not be empty. With 100
// samples the median is index 50 and the 95th percentile index 95; with the 200 baseline samples
// they are 100 and 190.
Figures figures(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 95 / 100]};
}

void key(Display *x, KeySym sym, bool down)
{
    // XFlush pushes the request out without waiting for a reply, so a time taken just before this
    // call marks the moment the event leaves the client.
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down, CurrentTime);
    XFlush(x);
}

// Waits for flag, at most two seconds.
bool waitFor(const bool &flag)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(2000);
    // When the timeout fires it wakes the blocking wait and leaves isActive false, so the loop
    // ends after about two seconds even if the flag never turns true.
    while (!flag && timeout.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return flag;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    Display *x = XOpenDisplay(nullptr);
    X11HotKeys platform;
    HotkeyService service(platform, platform);
    if (!x || !platform.isConnected()) {
        std::fprintf(stderr, "hotkey-latency: no X display\n");
        return 1;
    }
    bool pressed = false, released = false;
    QElapsedTimer clock;
    qint64 pressedAt = 0;
    // pressedAt is stamped inside the slot, so the measured delay includes the signal's delivery
    // to this handler.
    QObject::connect(&service, &HotkeyService::pressed, [&] { pressedAt = clock.nsecsElapsed(); pressed = true; });
    QObject::connect(&service, &HotkeyService::released, [&] { released = true; });
    clock.start();

    // One measured press: modifiers down first (unmeasured), then the key.
    const auto measure = [&](const std::vector<KeySym> &held, KeySym last, std::vector<double> &out) {
        for (const KeySym sym : held)
            key(x, sym, true);
        // The flags are cleared only after the held keys are down, so the wait reacts only to what
        // follows the measured key.
        pressed = released = false;
        const qint64 sent = clock.nsecsElapsed();
        key(x, last, true);
        if (!waitFor(pressed))
            return false;
        // Converts nanoseconds to milliseconds, e.g. 1 250 000 ns gives 1.25.
        out.push_back((pressedAt - sent) / 1e6);
        key(x, last, false);
        for (const KeySym sym : held)
            key(x, sym, false);
        // Waiting for the release means every round starts with all keys up.
        return waitFor(released);
    };
    const auto roundTrip = [&](std::vector<double> &out) {
        const qint64 sent = clock.nsecsElapsed();
        key(x, XK_F9, true);
        // XSync returns only once the server has handled the fake event, so the time taken here is
        // one full round trip.
        XSync(x, False);
        out.push_back((clock.nsecsElapsed() - sent) / 1e6);
        key(x, XK_F9, false);
        XSync(x, False);
    };

    std::vector<double> combination, modifier, baseline;
    if (!service.registerCombination(KeyShortcut{49, 0x1800}))
        return 1;
    // Each baseline sample is taken right before a measured press, so both kinds of figures share
    // the same conditions.
    for (int i = 0; i < kRounds; ++i) {
        roundTrip(baseline);
        if (!measure({XK_Control_L, XK_Alt_L}, XK_space, combination))
            return 1;
    }
    if (!service.registerModifierOnly(KeyShortcut{54, 0}))
        return 1;
    for (int i = 0; i < kRounds; ++i) {
        roundTrip(baseline);
        if (!measure({}, XK_Super_R, modifier))
            return 1;
    }

    const Figures b = figures(baseline), c = figures(combination), m = figures(modifier);
    std::printf("%d presses each; milliseconds, median (95th percentile)\n", kRounds);
    std::printf("  X server round trip of a key event : %.3f (%.3f)\n", b.median, b.p95);
    // Compares medians only; the 95th percentiles are printed but not divided.
    std::printf("  Ctrl+Alt+Space (grab) sent → pressed      : %.3f (%.3f)  = %.1f× the round trip\n", c.median, c.p95,
                c.median / b.median);
    std::printf("  Right Super (raw events) sent → pressed : %.3f (%.3f)  = %.1f× the round trip\n", m.median, m.p95,
                m.median / b.median);
    XCloseDisplay(x);
    return 0;
}
