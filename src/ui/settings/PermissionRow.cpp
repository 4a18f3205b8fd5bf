/*
 * Builds one permission row: a header of state symbol, title and state text over a caption, then
 * an action bar with an optional Allow button and an Open System Settings button. setState and
 * setRequest store their input and both re-run update. update redraws the symbol, tone and text
 * from m_state, and shows the action bar only while the permission is not granted. The request
 * callback can be swapped later, but the open callback is fixed at construction.
 */
#include "PermissionRow.h"

#include "SettingsForm.h"
#include "SettingsIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace SettingsForm;

PermissionRow::PermissionRow(const QString &title, const QString &detail, std::function<void()> request,
                             std::function<void()> open, QWidget *parent)
    : QWidget(parent), m_title(title), m_detail(detail), m_request(std::move(request))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *head = new QHBoxLayout;
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(18, 18);
    head->addWidget(m_symbol);
    m_name = new QLabel(title, this);
    head->addWidget(m_name);
    head->addStretch();
    m_stateText = new QLabel(this);
    m_stateText->setObjectName(QStringLiteral("stateText"));
    setTone(m_stateText, Tone::secondary);
    head->addWidget(m_stateText);
    column->addLayout(head);
    column->addWidget(caption(detail, this));

    m_actions = new QWidget(this);
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    m_allow = new QPushButton(QStringLiteral("Allow…"), m_actions);
    m_allow->setObjectName(QStringLiteral("allow"));
    // Reads m_request when the button is clicked, so a callback swapped in by setRequest takes
    // effect; a cleared one makes the click do nothing.
    connect(m_allow, &QPushButton::clicked, this, [this] {
        if (m_request)
            m_request();
    });
    actions->addWidget(m_allow);
    auto *openSettings = new QPushButton(QStringLiteral("Open System Settings"), m_actions);
    openSettings->setObjectName(QStringLiteral("openSystemSettings"));
    connect(openSettings, &QPushButton::clicked, this, [open = std::move(open)] { open(); });
    actions->addWidget(openSettings);
    actions->addStretch();
    column->addWidget(m_actions);
    // Draws the initial notDetermined state, so the row never shows empty state text before
    // setState is called.
    update();
}

QString PermissionRow::stateText(PermissionState state)
{
    switch (state) {
    case PermissionState::granted:
        return QStringLiteral("Granted");
    case PermissionState::notDetermined:
        return QStringLiteral("Not requested yet");
    case PermissionState::denied:
        return QStringLiteral("Action required");
    }
    // Reached only for a value outside the three named states; it yields empty text.
    return {};
}

void PermissionRow::setState(PermissionState state)
{
    m_state = state;
    update();
}

void PermissionRow::setRequest(std::function<void()> request)
{
    m_request = std::move(request);
    update();
}

void PermissionRow::update()
{
    const bool granted = m_state == PermissionState::granted;
    const Tone tone = granted ? Tone::confirmation : Tone::warning;
    const QColor color = SettingsForm::color(tone, palette());
    const Symbol symbol = granted ? Symbol::checkmarkCircle : Symbol::exclamationCircle;
    m_symbol->setPixmap(SettingsIcons::drawn(symbol, color).pixmap(QSize(18, 18), devicePixelRatioF()));
    setTone(m_name, tone);
    m_stateText->setText(stateText(m_state));
    m_actions->setVisible(!granted);
    // Allow is hidden when the permission is granted, because the whole bar is hidden, and also
    // when no request callback is set.
    m_allow->setVisible(m_request != nullptr);
    // One element for a screen reader: what, its state and why.
    setAccessibleName(m_title + QStringLiteral(": ") + stateText(m_state));
    setAccessibleDescription(m_detail);
}
