/*
 * Tests set held, source and reachesOthers; postPaste counts each call in pastes, then runs
 * onPaste if set, so a test can act mid-paste.
 */
#pragma once

#include "platform/SyntheticKeyboard.h"

#include <functional>

class FakeSyntheticKeyboard : public SyntheticKeyboard
{
public:
    bool modifiersHeld() override { return held; }
    PasteSource pasteSource() override { return source; }
    void postPaste() override
    {
        ++pastes;
        if (onPaste)
            onPaste();
    }

    bool canPostPaste() override { return reachesOthers; }

    bool held = false;
    bool reachesOthers = true;
    PasteSource source = PasteSource::clipboard;
    int pastes = 0;
    std::function<void()> onPaste;
};
