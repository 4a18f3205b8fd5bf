/*
 * Records each anchor passed to open, in order; nothing is opened.
 */
#pragma once

#include "platform/PrivacySettingsOpening.h"

#include <QStringList>

class FakePrivacySettings : public PrivacySettingsOpening
{
public:
    void open(const QString &anchor) override { opened.append(anchor); }
    QStringList opened;
};
