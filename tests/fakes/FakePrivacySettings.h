#pragma once

#include "platform/PrivacySettings.h"

#include <QStringList>

class FakePrivacySettings : public PrivacySettings
{
public:
    void open(const QString &anchor) override { opened.append(anchor); }
    QStringList opened;
};
