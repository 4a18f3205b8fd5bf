// The onboarding window over an application model with fake permissions and a real model
// store fetching from 127.0.0.1: the cards by permission and model state, the segmented
// choice, the permission monitor, Return meaning Done, and the first model becoming active.
#include "AppModelRig.h"
#include "LoopbackHttpServer.h"
#include "ModelFiles.h"
#include "SegmentedPicker.h"
#include "TabOrder.h"
#include "WindowShots.h"
#include "ui/settings/SettingsForm.h"
#include "system/PermissionService.h"
#include "ui/onboarding/OnboardingView.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace AppModelTest;
using MicStatus = MicrophoneAuthorization::Status;

namespace {

// A complete model of the smallest shape: every catalogue entry is this size here.
const qint64 kSmall = modelBody().size();
// The model the onboarding card offers: the tests serve its file, wait on its download and expect
// it to become the active model.
const QString kOffered = QStringLiteral("large-v3-turbo-q5_0");

// Shrinks every catalogue entry to kSmall bytes and gives it the digest from modelDigest(), so a
// reply made by valid() below has the size each entry expects. A download then finishes in one
// small transfer.
std::vector<SpeechModel> smallCatalog()
{
    std::vector<SpeechModel> models = SpeechModel::catalog();
    for (SpeechModel &model : models) {
        model.approxBytes = kSmall;
        model.digest = modelDigest();
    }
    return models;
}

// Dereferences the lookup without a check, so kOffered must name an entry of the catalogue.
SpeechModel offered() { return *SpeechModel::model(kOffered, smallCatalog()); }

// The action a card shows: its state key and the text a user reads there.
QString actionOf(OnboardingCard *card)
{
    // A card without an action reads "none", so a test can tell it apart from an action that has
    // no text.
    QWidget *action = card->action();
    if (!action)
        return QStringLiteral("none");
    QStringList texts;
    // A non-empty "text" property wins; otherwise a QLabel gives its own text. Then come the
    // "percent" label and every push button, in that order. For example, a held download reads
    // "downloading: 37%, Cancel": the key, the percent label, then the Cancel button.
    if (const QVariant text = action->property("text"); text.isValid() && !text.toString().isEmpty())
        texts << text.toString();
    else if (auto *label = qobject_cast<QLabel *>(action))
        texts << label->text();
    if (auto *percent = action->findChild<QLabel *>(QStringLiteral("percent")))
        texts << percent->text();
    for (auto *button : action->findChildren<QPushButton *>())
        texts << button->text();
    return card->actionKey() + QStringLiteral(": ") + texts.join(QStringLiteral(", "));
}

QPushButton *buttonIn(OnboardingCard *card)
{
    // The first push button inside the action, or null when the card shows no action. The tests
    // that click it only do so in states that show a button.
    return card->action() ? card->action()->findChild<QPushButton *>() : nullptr;
}

// A reply with an error status and a short body.
LoopbackHttpServer::Reply errorReply(int status)
{
    // Served with status 500, this makes the offered download fail, which the card reports as an
    // incomplete or invalid file.
    LoopbackHttpServer::Reply reply;
    reply.status = status;
    reply.body = "error";
    return reply;
}

} // namespace

class TestOnboardingView : public QObject
{
    Q_OBJECT

    LoopbackHttpServer m_server;

    // Each test builds its own Rig. Its model store fetches from this test's loopback server and
    // sees the shrunk catalogue. `stored` seeds the settings and `installed` names models already
    // present.
    std::unique_ptr<Rig> rig(const QStringList &installed = {}, QHash<QString, StoredValue> stored = {})
    {
        auto made = std::make_unique<Rig>(installed, stored, [this](ModelStoreOptions &options) {
            options.repositoryBaseURL = m_server.url();
            options.catalog = smallCatalog();
        });
        return made;
    }
    // Sets the reply for the offered model's file under /models/. The next fetch of that path gets
    // it, so it must be set before the download starts.
    void serveOffered(const LoopbackHttpServer::Reply &reply)
    {
        m_server.setReply(QStringLiteral("/models/") + offered().fileName, reply);
    }
    // A complete, valid model body. A holdAfter of -1 is the default here; the tests pass a byte
    // count to keep a download in progress.
    static LoopbackHttpServer::Reply valid(qint64 holdAfter = -1)
    {
        LoopbackHttpServer::Reply reply;
        reply.body = modelBody();
        reply.holdAfter = holdAfter;
        return reply;
    }

private Q_SLOTS:
    // User folders are isolated before any Rig exists. The server must be listening before rig()
    // reads its url().
    void initTestCase()
    {
        isolateUserFolders();
        QVERIFY(m_server.listen());
    }

    // The window is fixed at 760 × 630, since its minimum and maximum sizes are equal.
    void window()
    {
        auto r = rig();
        const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
        OnboardingView &view = *viewOwner;
        QCOMPARE(view.windowTitle(), QStringLiteral("Welcome to Parlo"));
        QCOMPARE(view.size(), QSize(760, 630));
        QCOMPARE(view.minimumSize(), view.maximumSize());
        QCOMPARE(view.keycaps(), (QStringList{"Ctrl", "Alt", "Space"}));
        // The keycaps follow a changed shortcut on the same view, with no new window built.
        r->app->settings().setShortcut(KeyShortcut{54, 0}); // Right Super alone
        QCOMPARE(view.keycaps(), r->app->settings().shortcut().keycapLabels());
        QCOMPARE(view.keycaps().size(), 1);
        // A letter key shows what the user's layout prints on it: the key right of Tab reads
        // "A" on a French keyboard.
        r->platform.layout.caps[12] = {u"a"_qs, u"A"_qs};
        // The label for key 12 comes from the fake layout's caps set just above, not from a fixed
        // table.
        r->app->settings().setShortcut(KeyShortcut{12, 0x1800});
        QCOMPARE(view.keycaps(), (QStringList{"Ctrl", "Alt", "A"}));
        // The size text is kSmall because smallCatalog() shrank every entry.
        QCOMPARE(view.modelCard()->findChild<QLabel *>(QStringLiteral("modelSize"))->text(),
                 QStringLiteral("Large v3 Turbo · ") + SettingsForm::fileSizeText(kSmall));
    }

    // The microphone card follows the permission: Allowed, ask, or the desktop's settings.
    void microphoneCard_data()
    {
        QTest::addColumn<MicStatus>("status");
        QTest::addColumn<QString>("action");
        QTest::newRow("granted") << MicStatus::authorized << "allowed: Allowed";
        QTest::newRow("not determined") << MicStatus::notDetermined << "allowMicrophone: Allow Microphone…";
        QTest::newRow("denied") << MicStatus::denied << "openSystemSettings: Open System Settings";
        QTest::newRow("restricted") << MicStatus::restricted << "openSystemSettings: Open System Settings";
    }

    // The permissions are refreshed before the view is built, so the card starts in the state the
    // row sets.
    void microphoneCard()
    {
        QFETCH(MicStatus, status);
        auto r = rig();
        r->platform.microphone.state = status;
        r->app->permissions().refresh();
        const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
        OnboardingView &view = *viewOwner;
        QTEST(actionOf(view.microphoneCard()), "action");
        QPushButton *button = buttonIn(view.microphoneCard());
        // The fake is switched to authorized before the click, so the request it counts is
        // granted. The card changes later, hence the QTRY.
        if (status == MicStatus::notDetermined) {
            r->platform.microphone.state = MicStatus::authorized;
            button->click();
            QCOMPARE(r->platform.microphone.requests, 1);
            QTRY_COMPARE(actionOf(view.microphoneCard()), QStringLiteral("allowed: Allowed"));
        } else if (button) {
            button->click();
            QCOMPARE(r->platform.privacy.opened, QStringList{"Privacy_Microphone"});
        }
    }

    // The insertion card by mode and accessibility; the segments store the mode at once.
    void insertionCard_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("action");
        QTest::newRow("automatic, trusted") << true << "automatic" << "allowed: Allowed";
        QTest::newRow("automatic, not trusted") << false << "automatic" << "allowAccessibility: Allow Accessibility…";
        QTest::newRow("clipboard only, trusted") << true << "clipboardOnly" << "noPermissionNeeded: No permission needed";
        QTest::newRow("clipboard only, not trusted")
            << false << "clipboardOnly" << "noPermissionNeeded: No permission needed";
    }

    // The mode is stored at once on the click, so it is compared without waiting. The card's
    // action may follow later, so it is polled.
    void insertionCard()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, mode);
        auto r = rig();
        r->platform.trust.trusted = trusted;
        r->app->permissions().refresh();
        const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
        OnboardingView &view = *viewOwner;
        // The user picks the mode with the segments.
        auto *segment = view.insertionCard()->findChild<QPushButton *>(mode);
        QVERIFY(segment);
        QTest::mouseClick(segment, Qt::LeftButton);
        QVERIFY(segment->isChecked());
        QCOMPARE(rawValue(r->app->settings().insertionMode()), mode);
        QFETCH(QString, action);
        QTRY_COMPARE(actionOf(view.insertionCard()), action);
        // Only the "Allow Accessibility…" state has a button that asks for trust; it must reach
        // the fake exactly once.
        if (action.startsWith(QLatin1String("allowAccessibility"))) {
            buttonIn(view.insertionCard())->click();
            QCOMPARE(r->platform.trust.requests, 1);
        }
    }

    // The insertion mode is the same setting whichever way it is picked, and reads as a radio
    // group.
    void insertionModeEveryWay_data()
    {
        using SegmentedPicker::Way;
        QTest::addColumn<Way>("way");
        for (const Way way : {Way::mouse, Way::keyboard, Way::screenReader})
            QTest::newRow(SegmentedPicker::wayName(way)) << way;
    }

    void insertionModeEveryWay()
    {
        QFETCH(SegmentedPicker::Way, way);
        auto r = rig();
        const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
        OnboardingView &view = *viewOwner;
        view.show();
        auto *picker = view.findChild<QWidget *>(QStringLiteral("insertionPicker"));
        // Each mode is chosen in turn, by the row's way, and checked as the stored setting and as
        // an announced "Text Insertion" group.
        for (const InsertionMode mode : {InsertionMode::clipboardOnly, InsertionMode::automatic}) {
            auto *segment = picker->findChild<QAbstractButton *>(rawValue(mode));
            SegmentedPicker::choose(picker, segment, way);
            // The picker helpers fail inside their own functions, which only returns from them.
            // This line stops the test at the first such failure.
            QVERIFY(!QTest::currentTestFailed());
            QVERIFY(segment->isChecked());
            QCOMPARE(r->app->settings().insertionMode(), mode);
            SegmentedPicker::verifyAnnounced(picker, QStringLiteral("Text Insertion"));
            QVERIFY(!QTest::currentTestFailed());
        }
    }

    // The speech model card by what is installed and the offered model's download.
    void modelCard_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("download"); // "", "held", "failed"
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<QString>("failure");

        // The text shown for both failure rows; a served 500 produces it.
        const QString invalid = QStringLiteral("The downloaded file was incomplete or invalid. You can retry.");
        QTest::newRow("nothing") << QStringList() << "" << "download: Download" << false << "";
        QTest::newRow("the offered model") << QStringList{kOffered} << "" << "ready: Ready" << false << "";
        QTest::newRow("another model") << QStringList{"small.en"} << ""
                                       << "anotherInstalled: Another model is installed" << false << "";
        // "37%" comes from the held reply. Holding after kSmall * 37 / 100 + 8 bytes puts the
        // fraction just above 0.37; for example, 1000 bytes gives 378, which is 0.378. The view
        // truncates this to 37%.
        QTest::newRow("downloading") << QStringList() << "held" << "downloading: 37%, Cancel" << true << "";
        QTest::newRow("downloading, another installed")
            << QStringList{"small.en"} << "held" << "downloading: 37%, Cancel" << true << "";
        QTest::newRow("failed") << QStringList() << "failed" << "download: Download" << false << invalid;
        QTest::newRow("failed, another installed")
            << QStringList{"small.en"} << "failed" << "anotherInstalled: Another model is installed" << false
            << invalid;
    }

    // The reply is served before the view exists and before download() is called, so the single
    // fetch gets it.
    void modelCard()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, download);
        auto r = rig(installed);
        if (download == QLatin1String("held"))
            serveOffered(valid(kSmall * 37 / 100 + 8));
        else if (download == QLatin1String("failed"))
            serveOffered(errorReply(500));
        const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
        OnboardingView &view = *viewOwner;
        view.show();
        if (!download.isEmpty()) {
            r->app->models().download(offered());
            // For "held", this waits until the bytes pass 37%; for "failed", until the store marks
            // the download failed. Only then is the card read.
            QTRY_VERIFY(download == QLatin1String("held")
                            ? r->app->models().downloads().value(kOffered).fraction() > 0.37
                            : r->app->models().downloads().value(kOffered).isFailed());
        }
        QFETCH(QString, action);
        QTRY_COMPARE(actionOf(view.modelCard()), action);
        QTEST(view.modelCard()->findChild<QProgressBar *>(QStringLiteral("modelProgress"))->isVisible(), "progress");
        auto *failure = view.modelCard()->findChild<QLabel *>(QStringLiteral("modelFailure"));
        QTEST(failure->isVisible() ? failure->text() : QString(), "failure");
        // Cancel empties the store's downloads. The card then falls back to Download, or to
        // "another model installed" when one is present.
        if (download == QLatin1String("held")) {
            buttonIn(view.modelCard())->click();
            QTRY_VERIFY(r->app->models().downloads().isEmpty());
            QTRY_COMPARE(actionOf(view.modelCard()),
                         installed.isEmpty() ? QStringLiteral("download: Download")
                                             : QStringLiteral("anotherInstalled: Another model is installed"));
        }
    }

    // By keyboard, the focus follows the model card's action: Download becomes Cancel and back,
    // a failure gives Download again, and the arrival leaves it on Done, never elsewhere.
    void focusFollowsTheModelAction()
    {
        auto r = rig();
        const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
        OnboardingView &view = *viewOwner;
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        buttonIn(view.modelCard())->setFocus();
        const auto focused = [] { return qobject_cast<QPushButton *>(QApplication::focusWidget()); };
        const auto download = [&] { return r->app->models().downloads().value(kOffered); };
        // Builds a predicate that is true once the card's action key equals `shown`. The view is
        // captured by reference and the text pointer by value.
        const auto key = [&](const char *shown) { return [&view, shown] { return view.modelCard()->actionKey() == QLatin1String(shown); }; };
        // One keyboard press: the focused button's expected text, the reply for any fetch the
        // press starts, when the card has settled, and the button that must then hold the focus.
        struct Step
        {
            QString pressed;
            LoopbackHttpServer::Reply reply;
            std::function<bool()> settled;
            QString next;
        };
        // Download, then Cancel, then a failed Download, then a successful one. The focus must
        // land on Cancel, Download, Download and finally Done.
        const std::vector<Step> steps{
            {QStringLiteral("Download"), valid(kSmall / 2), key("downloading"), QStringLiteral("Cancel")},
            {QStringLiteral("Cancel"), {}, key("download"), QStringLiteral("Download")},
            {QStringLiteral("Download"), errorReply(500), [&] { return download().isFailed() && key("download")(); },
             QStringLiteral("Download")},
            {QStringLiteral("Download"), valid(), key("ready"), QStringLiteral("Done")},
        };
        for (const Step &step : steps) {
            QVERIFY(focused());
            QCOMPARE(focused()->text(), step.pressed);
            // The reply goes in before Space, so the download this press starts gets it. Cancel
            // starts no fetch, so its empty reply is never used.
            serveOffered(step.reply);
            QTest::keyClick(focused(), Qt::Key_Space);
            QTRY_VERIFY2(step.settled(), qPrintable(step.pressed));
            // The new focus must be visible and inside the model card, except Done, which is
            // outside the card.
            QTRY_VERIFY2(focused() && focused()->text() == step.next && focused()->isVisible()
                             && (step.next == QLatin1String("Done") || view.modelCard()->isAncestorOf(focused())),
                         qPrintable(step.pressed + QStringLiteral(" → ") + step.next));
        }
        // After the arrival the focus is the view's own Done button, not another button with that
        // text.
        QCOMPARE(focused(), view.doneButton());
    }

    // Tab goes through the window as it reads: the cards top to bottom, each card's choice
    // before its action, Done last; also once a card's action has changed.
    void tabFollowsTheScreen()
    {
        // The reply is held halfway, so the card stays in "downloading" while the tab order is
        // checked a second time.
        serveOffered(valid(kSmall / 2));
        auto r = rig();
        const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
        OnboardingView &view = *viewOwner;
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // An empty string means the stops up to and including Done follow the reading order.
        QCOMPARE(TabOrder::readingOrderBreak(TabOrder::stops(view.doneButton()) << view.doneButton(), &view), QString());
        r->app->models().download(offered());
        QTRY_COMPARE(view.modelCard()->actionKey(), QStringLiteral("downloading"));
        QCOMPARE(TabOrder::readingOrderBreak(TabOrder::stops(view.doneButton()) << view.doneButton(), &view), QString());
        // Cancels the held download so it does not outlive the rig.
        r->app->models().cancelDownload(offered());
    }

    void percentText_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << "0%";
        // The percentage is truncated, not rounded: 0.3799 gives 37%.
        QTest::newRow("37") << 0.3799 << "37%";
        QTest::newRow("nearly") << 0.999 << "99%";
        // All the bytes still read 99%, since the model is not yet installed.
        QTest::newRow("all bytes, not yet installed") << 1.0 << "99%";
    }

    void percentText()
    {
        QFETCH(double, fraction);
        QTEST(OnboardingView::percentText(fraction), "text");
    }

    // Download pressed in the card: the model arrives and becomes the active one.
    void firstModelBecomesActive()
    {
        // The full reply is served before the click, so the download finishes on its own.
        serveOffered(valid());
        auto r = rig();
        const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
        OnboardingView &view = *viewOwner;
        view.show();
        // No active model is chosen before the download; the arrival sets kOffered.
        QCOMPARE(r->app->settings().activeModelID(), std::nullopt);
        buttonIn(view.modelCard())->click();
        QTRY_COMPARE(actionOf(view.modelCard()), QStringLiteral("ready: Ready"));
        QCOMPARE(r->app->settings().activeModelID(), kOffered);
    }

    // A model chosen before stays the active one.
    void chosenModelStays()
    {
        serveOffered(valid());
        // "base" is installed and stored as active; installing the offered model must not replace
        // it.
        auto r = rig({"base"}, {{QStringLiteral("activeModelID"), StoredValue(QStringLiteral("base"))}});
        const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
        OnboardingView &view = *viewOwner;
        r->app->models().download(offered());
        QTRY_VERIFY(r->app->models().installed().contains(kOffered));
        QCOMPARE(r->app->settings().activeModelID(), QStringLiteral("base"));
    }

    // Return anywhere means Done: onboarding is completed and the window goes.
    void returnMeansDone()
    {
        // Opens the window through the window list, which owns it. The QPointer becomes null once
        // the window is deleted.
        auto r = rig();
        r->views->windows().open(QStringLiteral("onboarding"));
        QPointer<QWidget> window = r->views->windows().find(QStringLiteral("onboarding"));
        auto *view = qobject_cast<OnboardingView *>(window.data());
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->activateWindow();
        // Return goes to a segment button, not to Done, and still completes onboarding at once;
        // the window goes later.
        QTest::keyClick(view->insertionCard()->findChild<QPushButton *>(QStringLiteral("clipboardOnly")), Qt::Key_Return);
        QVERIFY(r->app->settings().onboardingCompleted());
        QTRY_VERIFY(!window);
    }

    // Closing without Done leaves onboarding to come back.
    void closeWithoutDone()
    {
        auto r = rig();
        // Closing alone deletes the window but leaves onboardingCompleted false.
        QPointer<QWidget> window = r->views->windows().open(QStringLiteral("onboarding"));
        window->close();
        QTRY_VERIFY(!window);
        QVERIFY(!r->app->settings().onboardingCompleted());
    }

    // While shown, the permissions are re-read every second; a permission granted meanwhile
    // brings the window back to the front. Hidden, the monitor stops.
    void monitorWhileShown()
    {
        // Denied before opening, so the card starts at "Open System Settings".
        auto r = rig();
        r->platform.microphone.state = MicStatus::denied;
        r->app->permissions().refresh();
        r->views->windows().open(QStringLiteral("onboarding"));
        auto *view = qobject_cast<OnboardingView *>(r->views->windows().find(QStringLiteral("onboarding")));
        QVERIFY(view->isMonitoring());
        QCOMPARE(actionOf(view->microphoneCard()), QStringLiteral("openSystemSettings: Open System Settings"));
        // There is no refresh() here: only the view's monitor can see the change, within the 5 s
        // timeout. A grant seen this way keeps the window above others.
        r->platform.microphone.state = MicStatus::authorized; // the user allows it in the desktop's settings
        QTRY_COMPARE_WITH_TIMEOUT(actionOf(view->microphoneCard()), QStringLiteral("allowed: Allowed"), 5000);
        QVERIFY(r->views->windows().isKeptAbove(QStringLiteral("onboarding")));
        // Hiding stops the monitor; the window still exists until the close below.
        view->hide();
        QTRY_VERIFY(!view->isMonitoring());
        view->close();
    }

    // The mesh: each of the nine colours sits on its point, the centre one raised.
    void background()
    {
        // Checked in both palettes: each mesh point's own colour, then the smoothness of a
        // rendered image.
        for (const bool dark : {false, true}) {
            const OnboardingBackground::Mesh &mesh = OnboardingBackground::mesh(dark);
            for (const auto &point : mesh) {
                // Each mesh point is sampled at its own coordinates and must give its colour back
                // within 0.01 per channel.
                const QColor c = OnboardingBackground::colorAt(mesh, point.x, point.y);
                QVERIFY2(std::abs(c.redF() - point.color.redF()) < 0.01 && std::abs(c.greenF() - point.color.greenF()) < 0.01
                             && std::abs(c.blueF() - point.color.blueF()) < 0.01,
                         qPrintable(QStringLiteral("%1,%2").arg(point.x).arg(point.y)));
            }
            // 76 × 63 is a tenth of the window's 760 × 630.
            const QImage image = OnboardingBackground::render(QSize(76, 63), dark);
            QCOMPARE(image.size(), QSize(76, 63));
            // Smooth: neighbouring pixels never differ by more than a few levels.
            int largest = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 1; x < image.width(); ++x) {
                    const QColor a = image.pixelColor(x - 1, y), b = image.pixelColor(x, y);
                    largest = std::max({largest, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                        std::abs(a.blue() - b.blue())});
                }
            QVERIFY2(largest < 16, qPrintable(QString::number(largest)));
        }
    }

    // The window at first start and while the model downloads, in the three looks.
    void screenshots_data()
    {
        // The column is named "dark" but holds a Look; save() adds that Look's suffix to the file
        // name.
        QTest::addColumn<WindowShots::Look>("dark");
        QTest::newRow("light") << WindowShots::Look::light;
        QTest::newRow("dark") << WindowShots::Look::dark;
        QTest::newRow("gtk3-dark") << WindowShots::Look::gtk3Dark;
    }

    void screenshots()
    {
        QFETCH(WindowShots::Look, dark);
        // Set before any view is built, since the style and palette apply to windows built after
        // the call.
        WindowShots::useLook(dark);
        {
            auto r = rig();
            // Not trusted, so the start picture shows the insertion card asking for accessibility.
            r->platform.trust.trusted = false;
            r->app->permissions().refresh();
            const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
            OnboardingView &view = *viewOwner;
            view.show();
            // Waits 50 ms past SettingsForm::kStateChangeMs before grabbing the window.
            QTest::qWait(SettingsForm::kStateChangeMs + 50);
            QVERIFY(WindowShots::save(&view, QStringLiteral("onboarding-start"), dark));
        }
        {
            // The same hold as the "downloading" rows, so the picture shows 37%.
            serveOffered(valid(kSmall * 37 / 100 + 8));
            auto r = rig();
            const std::unique_ptr<OnboardingView> viewOwner(r->views->newOnboardingView());
            OnboardingView &view = *viewOwner;
            view.show();
            r->app->models().download(offered());
            QTRY_VERIFY(r->app->models().downloads().value(kOffered).fraction() > 0.37);
            QTest::qWait(SettingsForm::kStateChangeMs + 50);
            QVERIFY(WindowShots::save(&view, QStringLiteral("onboarding-downloading"), dark));
            // Cancelled before this rig is destroyed, so its held transfer ends here.
            r->app->models().cancelDownload(offered());
        }
        // Puts the light look back for each row, so later tests start from light.
        WindowShots::useLook(WindowShots::Look::light);
    }
};

int main(int argc, char *argv[])
{
    // A QApplication, since the view and its cards are widgets.
    QApplication app(argc, argv);
    TestOnboardingView test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestOnboardingView.moc"
