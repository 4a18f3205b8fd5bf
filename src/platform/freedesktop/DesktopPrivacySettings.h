#pragma once

#include "platform/PrivacySettingsOpening.h"

#include <QList>
#include <QStringList>

// Opens the desktop's own settings tool for sound input or accessibility, the first one
// installed of those known; with none installed nothing happens.
class DesktopPrivacySettings : public PrivacySettingsOpening
{
public:
    void open(const QString &anchor) override;

    // The commands tried for an anchor, in order (program first).
    static QList<QStringList> candidates(const QString &anchor);
};
