// Global shortcuts through the real desktop portal with KDE's back-end and KWin's global
// shortcuts service, in the headless KWin session: combinations KWin's own actions hold are
// refused with the usual message (the portal describes them as bound the first time), a free
// one is in force.
#include "core/KeyShortcut.h"
#include "platform/wayland/PortalShortcuts.h"
#include "shortcuts/HotkeyService.h"

#include <QSignalSpy>
#include <QTest>

class TestKWinPortalShortcutsDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE")); }

    void combinationsKWinHoldsAreRefused()
    {
        const struct
        {
            KeyShortcut shortcut;
            const char *refusal; // nullptr: in force
        } cases[] = {
            // KWin's "Switch to Desktop 2" and "Kill Window".
            {{120, KeyShortcut::controlBit},
             "Ctrl+F2 is unavailable — another app or the system is using it. Choose a different shortcut."},
            {{53, KeyShortcut::controlBit | KeyShortcut::commandBit},
             "Ctrl+Super+Esc is unavailable — another app or the system is using it. Choose a different shortcut."},
            {{101, KeyShortcut::controlBit | KeyShortcut::optionBit | KeyShortcut::shiftBit}, nullptr},
        };
        for (const auto &c : cases) {
            PortalShortcuts shortcuts;
            HotkeyService service(shortcuts, shortcuts);
            QSignalSpy answered(&service, &HotkeyService::answered);
            QVERIFY(!service.registerCombination(c.shortcut));
            QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 30000);
            const QString name = c.shortcut.displayString();
            QVERIFY2(answered[0][1].toBool() == !c.refusal, qPrintable(name));
            if (c.refusal) {
                QCOMPARE(service.registrationError(), QString::fromUtf8(c.refusal));
                QVERIFY(!service.hotKeyRef());
            } else {
                QVERIFY2(!service.registrationError(), qPrintable(*service.registrationError()));
                QVERIFY(service.hotKeyRef());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestKWinPortalShortcutsDesktop)
#include "TestKWinPortalShortcutsDesktop.moc"
