#pragma once

#include <QString>

// Opens the desktop's settings at a privacy topic.
class PrivacySettingsOpening
{
public:
    virtual ~PrivacySettingsOpening() = default;
    // Anchors: "Privacy_Microphone", "Privacy_Accessibility". Nothing happens for an anchor
    // the desktop has no settings for.
    virtual void open(const QString &anchor) = 0;
};
