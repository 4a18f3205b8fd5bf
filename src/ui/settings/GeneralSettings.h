#pragma once
// The General pane: launch at login, sound feedback and update checks.

#include <QWidget>

class AppModel;

class GeneralSettings : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSettings(AppModel &app, QWidget *parent = nullptr);
};
