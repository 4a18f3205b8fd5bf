#pragma once

#include "platform/SyntheticKeyboard.h"

#include <functional>

class FakeSyntheticKeyboard : public SyntheticKeyboard
{
public:
    bool modifiersHeld() override { return held; }
    void postPaste() override
    {
        ++pastes;
        if (onPaste)
            onPaste();
    }

    bool held = false;
    int pastes = 0;
    std::function<void()> onPaste;
};
