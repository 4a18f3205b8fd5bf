#pragma once
// The General pane: launch at login, sound feedback and update checks.

#include <QWidget>

class AppSettings;
class LoginItem;
class UpdateChecker;

class GeneralSettings : public QWidget
{
    Q_OBJECT

public:
    GeneralSettings(LoginItem &loginItem, AppSettings &settings, UpdateChecker &checker, QWidget *parent = nullptr);
};
