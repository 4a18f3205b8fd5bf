#pragma once
// One permission in the Privacy pane: its name with a state symbol, the state in words, why
// Parlo needs it, and while it is not granted the ways to grant it. Read by a screen reader as
// one element.

#include "system/PermissionService.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

class PermissionRow : public QWidget
{
    Q_OBJECT

public:
    // request: asks for the permission; none when asking is not possible.
    PermissionRow(const QString &title, const QString &detail, std::function<void()> request,
                  std::function<void()> open, QWidget *parent = nullptr);

    void setState(PermissionState state);
    void setRequest(std::function<void()> request);
    PermissionState state() const { return m_state; }

    static QString stateText(PermissionState state);

private:
    void update();

    QString m_title;
    QString m_detail;
    PermissionState m_state = PermissionState::notDetermined;
    std::function<void()> m_request;
    QLabel *m_symbol = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_stateText = nullptr;
    QWidget *m_actions = nullptr;
    QPushButton *m_allow = nullptr;
};
