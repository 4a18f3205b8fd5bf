// Parlo's key bindings in the real headless sway (desktop-session.sh), whose configuration
// binds Super+Ctrl+Shift+F to a command of the user's own ("nop user-binding") and Ctrl+Alt+Space
// only in a mode of its own. The user's keys are refused with the usual message and still run
// the user's command after Parlo quits; Ctrl+Alt+Space is Parlo's. Keys are pressed on the
// session's virtual keyboard ($PARLO_KEYS).
#include "core/KeyShortcut.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwayShortcuts.h"
#include "shortcuts/HotkeyService.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Generous: a loaded two-core machine.
constexpr int kWaitMs = 30000;

void press(const QByteArray &line)
{
    QFile keys(qEnvironmentVariable("PARLO_KEYS"));
    QVERIFY(keys.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    QVERIFY(keys.write(line + '\n') == line.size() + 1);
}

} // namespace

class TestSwayShortcutsDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("SWAYSOCK"), "run inside the headless sway session");
        QVERIFY(!qEnvironmentVariableIsEmpty("PARLO_KEYS"));
    }

    void theUsersOwnBindingIsRefusedAndOutlivesParlo()
    {
        QFile log(qEnvironmentVariable("PARLO_SESSION_DIR") + QStringLiteral("/sway.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        log.seek(log.size());
        // The user's side: the commands sway runs for bindings.
        SwayIpc user;
        QSignalSpy ran(&user, &SwayIpc::bindingRan);

        const KeyShortcut usersKeys{3, KeyShortcut::controlBit | KeyShortcut::shiftBit | KeyShortcut::commandBit};
        const KeyShortcut ctrlAltSpace{49, KeyShortcut::controlBit | KeyShortcut::optionBit};
        {
            SwayIpc ipc;
            QVERIFY(ipc.isConnected());
            SwayShortcuts shortcuts(ipc);
            HotkeyService service(shortcuts, shortcuts);
            int presses = 0;
            QObject::connect(&service, &HotkeyService::pressed, [&presses] { ++presses; });
            QSignalSpy answered(&service, &HotkeyService::answered);

            QVERIFY(!service.registerCombination(usersKeys));
            QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, kWaitMs);
            QCOMPARE(answered[0][1].toBool(), false);
            QCOMPARE(service.registrationError(),
                     QStringLiteral("Ctrl+Shift+Super+F is unavailable — another app or the system is using it. "
                                    "Choose a different shortcut."));

            // Bound only in the user's resize mode: the default mode's keys are free.
            QVERIFY(!service.registerCombination(ctrlAltSpace));
            QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, kWaitMs);
            QCOMPARE(answered[1][1].toBool(), true);
            QVERIFY(!service.registrationError());
            press("down Control_L Alt_L space");
            press("up space Alt_L Control_L");
            QTRY_COMPARE_WITH_TIMEOUT(presses, 1, kWaitMs);
            // Parlo quits here.
        }

        // The user's keys still run the user's command.
        press("down Super_L Control_L Shift_L f");
        press("up f Shift_L Control_L Super_L");
        QTRY_VERIFY_WITH_TIMEOUT(ran.contains(QVariantList{QStringLiteral("nop user-binding")}), kWaitMs);
        const QByteArray logged = log.readAll();
        QVERIFY2(!logged.contains("Overwriting binding"), logged.constData());
    }
};

QTEST_GUILESS_MAIN(TestSwayShortcutsDesktop)
#include "TestSwayShortcutsDesktop.moc"
