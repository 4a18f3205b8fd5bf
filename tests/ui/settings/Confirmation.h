#pragma once
// What every confirmation before a destructive action shows, after the desktop's conventions:
// a short title, the whole question as the text, the destructive button marked as such (role
// and the error colour), and Cancel the button Return and Escape press.

#include "ui/settings/SettingsForm.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

inline void verifyConfirmation(QMessageBox *box, const QString &title, const QString &question, const QString &action)
{
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->text(), question);
    QPushButton *destroy = nullptr;
    for (QAbstractButton *button : box->buttons())
        if (button->text() == action)
            destroy = qobject_cast<QPushButton *>(button);
    QVERIFY2(destroy, qPrintable(action));
    QCOMPARE(box->buttonRole(destroy), QMessageBox::DestructiveRole);
    QCOMPARE(destroy->palette().color(QPalette::ButtonText),
             SettingsForm::color(SettingsForm::Tone::error, destroy->palette(), QPalette::Button));
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
    QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
}
