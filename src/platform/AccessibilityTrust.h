#pragma once

// Whether Parlo may act on other applications' windows: read their focused field and post
// keystrokes to them.
class AccessibilityTrust
{
public:
    virtual ~AccessibilityTrust() = default;
    // Asks without any prompt.
    virtual bool isTrusted() = 0;
    // Asks the desktop to grant trust, prompting where the desktop has a prompt, and answers
    // as isTrusted does. Trust granted later shows at the next isTrusted.
    virtual bool requestTrust() = 0;
};
