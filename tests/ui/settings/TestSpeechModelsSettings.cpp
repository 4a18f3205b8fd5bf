// The Speech Models pane over a real model store: sections and rows for each combination of
// installed models, the controls of each download state, the delete confirmations, and
// downloads from a server on 127.0.0.1 driving the rows live.
#include "AppModelRig.h"
#include "Confirmation.h"
#include "LoopbackHttpServer.h"
#include "ModelFiles.h"
#include "WindowShots.h"
#include "speech/ParakeetTranscriber.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SpeechModelsSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace AppModelTest;

namespace {

// A complete model of the smallest shape: every catalogue entry is this size here.
const qint64 kSmall = modelBody().size();

// The catalogue with every model the size of the smallest complete one, so a download is quick.
std::vector<SpeechModel> smallCatalog()
{
    // Starts from a copy of the catalogue held in a local vector; only that copy is changed below.
    std::vector<SpeechModel> models = SpeechModel::catalog();
    // Each entry gets the size and digest of modelBody(), so the one body the server sends for any
    // model matches what that model's entry declares.
    for (SpeechModel &model : models) {
        model.approxBytes = kSmall;
        model.digest = modelDigest();
    }
    return models;
}

// The id must name a catalogue entry, because the result of SpeechModel::model is dereferenced
// without a check.
SpeechModel modelOf(const QString &id) { return *SpeechModel::model(id, smallCatalog()); }

// A rig whose store fetches from `server` and knows the small catalogue.
std::unique_ptr<Rig> smallRig(LoopbackHttpServer &server, const QStringList &installed = {},
                              QHash<QString, StoredValue> stored = {})
{
    // The lambda holds `server` by reference, so the server must stay alive as long as the Rig may
    // call it; every caller passes the test's own m_server.
    return std::make_unique<Rig>(installed, stored, [&server](ModelStoreOptions &options) {
        options.repositoryBaseURL = server.url();
        options.catalog = smallCatalog();
    });
}

// A stored-settings map with one entry, the active model's id, for a Rig to start from.
QHash<QString, StoredValue> activeModel(const QString &id)
{
    return {{QStringLiteral("activeModelID"), StoredValue(id)}};
}

// Linear search through the pane's rows; nullptr when no row shows the id, which callers check
// with QVERIFY where it matters.
ModelRow *rowOf(SpeechModelsSettings &pane, const QString &id)
{
    for (ModelRow *row : pane.rows())
        if (row->model().id == id)
            return row;
    return nullptr;
}

// "Installed: small.en | Recommended: large-v3-turbo-q5_0 | More Models: small base base.en"
QString layoutOf(SpeechModelsSettings &pane)
{
    // Each element of parts is one section: its title and then the ids of the rows under it.
    QStringList parts;
    QString current;
    // The rows are walked in the pane's order, and a new part begins whenever the section changes.
    // For example, rows small.en (Installed) then large-v3-turbo-q5_0 (Recommended) give
    // "Installed: small.en | Recommended: large-v3-turbo-q5_0".
    for (ModelRow *row : pane.rows()) {
        const QString section = SpeechModelsSettings::sectionOf(row);
        if (section != current) {
            parts << section + QStringLiteral(":");
            current = section;
        }
        // The id is added to the part just opened or still open.
        parts.last() += u' ' + row->model().id;
    }
    // The " | " separator is why callers that cut with section(u'|', …) get parts with leading and
    // trailing spaces.
    return parts.join(QStringLiteral(" | "));
}

// The visible controls of a row, in order, and its badges: "Active", "Recommended…", the failure.
QString controlsOf(ModelRow *row)
{
    // The names are checked in this fixed list's order, not in the order the widgets sit in, so an
    // expected string such as "progress cancel" does not depend on the row's layout.
    QStringList shown;
    // isVisibleTo(row) asks only whether the row would show the control, so this also works for
    // panes that were never shown on screen.
    for (const char *name : {"retry", "progress", "cancel", "use", "delete", "download"})
        if (QWidget *w = row->findChild<QWidget *>(QLatin1String(name)); w && w->isVisibleTo(row))
            shown << QLatin1String(name);
    // Joined with single spaces: for an installed model that is not active this gives "use
    // delete".
    return shown.join(u' ');
}

// Gives "Active", the badge label's text, or both in that order, or an empty string when the row
// shows neither.
QString badgesOf(ModelRow *row)
{
    QStringList shown;
    if (QWidget *active = row->findChild<QWidget *>(QStringLiteral("active")); active && active->isVisibleTo(row))
        shown << QStringLiteral("Active");
    if (auto *badge = row->findChild<QLabel *>(QStringLiteral("badge")); badge && badge->isVisibleTo(row))
        shown << badge->text();
    return shown.join(u' ');
}

// False when no such child exists as well as when the parent would hide it.
bool visible(QWidget *parent, const QString &name)
{
    QWidget *w = parent->findChild<QWidget *>(name);
    return w && w->isVisibleTo(parent);
}

// A reply with an error status and a short body.
LoopbackHttpServer::Reply errorReply(int status)
{
    // Any short body will do here: the status is what makes the download fail.
    LoopbackHttpServer::Reply reply;
    reply.status = status;
    reply.body = "error";
    return reply;
}

// What a person would see wrong in the rows' layout: a row's text cut short or spilling over
// its row, rows overlapping. Empty when every row has the room its content needs.
QStringList layoutFaults(SpeechModelsSettings &pane)
{
    // Collects one message per fault, such as "base/details cut" or "small overlaps base", so a
    // failed comparison with an empty list names the row and the label.
    QStringList faults;
    const QList<ModelRow *> rows = pane.rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ModelRow *row = rows[i];
        // Only labels the row would show and that have text are measured, since an empty or hidden
        // label needs no room.
        for (QLabel *label : row->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(row) || label->text().isEmpty())
                continue;
            // The label's rectangle, mapped into the row's own coordinates so it can be compared
            // with row->rect().
            const QRect inRow(label->mapTo(row, QPoint(0, 0)), label->size());
            // A wrapping label needs the height its text takes at its present width; any other
            // label needs the height of its size hint.
            const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            // A label counts as cut if it is shorter than it needs to be or if any part of it lies
            // outside its row.
            if (label->height() < needed || !row->rect().contains(inRow))
                faults << row->model().id + u'/' + label->objectName() + QStringLiteral(" cut");
        }
        // Only neighbouring rows under the same parent widget are compared, since rows under
        // different parents have geometries in different coordinate systems.
        if (i + 1 < rows.size() && rows[i + 1]->parentWidget() == row->parentWidget()
            && row->geometry().intersects(rows[i + 1]->geometry()))
            faults << row->model().id + QStringLiteral(" overlaps ") + rows[i + 1]->model().id;
    }
    return faults;
}

} // namespace

class TestSpeechModelsSettings : public QObject
{
    Q_OBJECT

    LoopbackHttpServer m_server;

    // Sets the reply for the path the store asks for: "/models/" followed by the model's file name
    // in the small catalogue.
    void serve(const QString &id, const LoopbackHttpServer::Reply &reply)
    {
        m_server.setReply(QStringLiteral("/models/") + modelOf(id).fileName, reply);
    }
    // holdAfter is how many bytes the server sends before it stops and waits for release(); as the
    // tests use it, the default of -1 sends the whole body at once.
    static LoopbackHttpServer::Reply valid(qint64 holdAfter = -1)
    {
        // The body is modelBody(), which every entry in smallCatalog() accepts by size and digest.
        LoopbackHttpServer::Reply reply;
        reply.body = modelBody();
        reply.holdAfter = holdAfter;
        return reply;
    }

private Q_SLOTS:
    // Everything below needs the user folders isolated and the loopback server listening before
    // the first test runs.
    void initTestCase()
    {
        isolateUserFolders();
        QVERIFY(m_server.listen());
    }

    // Which section each model sits in, the picker's items and choice, the badges.
    void sections_data()
    {
        // The columns are the installed ids, the stored active id, the expected layoutOf string,
        // the picker's items and the badges.
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QStringList>("pickerItems"); // none: the empty state instead
        QTest::addColumn<QString>("badges");         // "id=badges" for the rows that carry any

        // Parakeet is offered where the build has its engine, among the other models.
        const QString parakeet = ParakeetTranscriber::available() ? QStringLiteral(" parakeet-tdt-0.6b-v3-q8_0") : QString();
        // When there are no Whisper models left to offer, Parakeet forms a "More Models" section
        // of its own, so its text includes the section title.
        const QString moreParakeet = parakeet.isEmpty() ? QString() : QStringLiteral(" | More Models:") + parakeet;
        // With nothing installed, no picker items are expected, which means the pane shows its
        // empty state; both recommended models carry their badges.
        QTest::newRow("nothing installed")
            << QStringList() << QString()
            << "Recommended: large-v3-turbo-q5_0 small.en | More Models: small base base.en" + parakeet << QStringList()
            << "large-v3-turbo-q5_0=Recommended small.en=Recommended for English";
        // Installing small.en moves it out of Recommended, and its badge becomes "Active" in place
        // of "Recommended for English".
        QTest::newRow("only small.en, active")
            << QStringList{"small.en"} << "small.en"
            << "Installed: small.en | Recommended: large-v3-turbo-q5_0 | More Models: small base base.en" + parakeet
            << QStringList{"Small (English only)"} << "small.en=Active large-v3-turbo-q5_0=Recommended";
        // With both recommended models installed, the Recommended section disappears completely.
        QTest::newRow("both recommended installed")
            << QStringList{"large-v3-turbo-q5_0", "small.en"} << "large-v3-turbo-q5_0"
            << "Installed: large-v3-turbo-q5_0 small.en | More Models: small base base.en" + parakeet
            << QStringList{"Large v3 Turbo", "Small (English only)"} << "large-v3-turbo-q5_0=Active";
        // All five Whisper models installed: "More Models" holds only Parakeet, and only when the
        // build has its engine.
        QTest::newRow("every Whisper model, base active")
            << QStringList{"large-v3-turbo-q5_0", "small", "base", "small.en", "base.en"} << "base"
            << "Installed: large-v3-turbo-q5_0 small base small.en base.en" + moreParakeet
            << QStringList{"Large v3 Turbo", "Small", "Base", "Small (English only)", "Base (English only)"}
            << "base=Active";
        // Recommended models that are not installed keep their badges even while another model is
        // active.
        QTest::newRow("the rest installed, no recommended one")
            << QStringList{"small", "base", "base.en"} << "small"
            << "Installed: small base base.en | Recommended: large-v3-turbo-q5_0 small.en" + moreParakeet
            << QStringList{"Small", "Base", "Base (English only)"}
            << "small=Active large-v3-turbo-q5_0=Recommended small.en=Recommended for English";
    }

    void sections()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, active);
        // An empty active id stores nothing at all, so the pane starts with no active model.
        Rig rig(installed, active.isEmpty() ? QHash<QString, StoredValue>() : activeModel(active));
        const std::unique_ptr<SpeechModelsSettings> paneOwner(rig.pane<SpeechModelsSettings>());
        SpeechModelsSettings &pane = *paneOwner;
        // QTEST compares against the current row's "layout" column without fetching it first.
        QTEST(layoutOf(pane), "layout");

        QFETCH(QStringList, pickerItems);
        auto *picker = pane.findChild<QComboBox *>(QStringLiteral("modelPicker"));
        // The empty state and the picker rule each other out: the two advice labels show only when
        // there are no picker items, and the Installed section and picker show only when there
        // are.
        QCOMPARE(visible(&pane, QStringLiteral("noModel")), pickerItems.isEmpty());
        QCOMPARE(visible(&pane, QStringLiteral("noModelAdvice")), pickerItems.isEmpty());
        QCOMPARE(visible(&pane, QStringLiteral("Installed")), !pickerItems.isEmpty());
        QCOMPARE(visible(&pane, QStringLiteral("modelPicker")), !pickerItems.isEmpty());
        if (!pickerItems.isEmpty()) {
            QVERIFY(picker);
            QStringList items;
            for (int i = 0; i < picker->count(); ++i)
                items << picker->itemText(i);
            QCOMPARE(items, pickerItems);
            // The picker keeps each model's id as item data; the chosen item's data must be the
            // stored active id.
            QCOMPARE(picker->currentData().toString(), active);
            // The disk-usage label shows the store's total in the same format that fileSizeText
            // produces.
            QCOMPARE(pane.findChild<QLabel *>(QStringLiteral("diskUsed"))->text(),
                     SettingsForm::fileSizeText(rig.app->models().totalModelBytes()));
        }

        QStringList badges;
        // Only rows with any badge are listed, as "id=badges"; every row's details label must also
        // read what ModelRow::details gives for its model.
        for (ModelRow *row : pane.rows()) {
            if (!badgesOf(row).isEmpty())
                badges << row->model().id + u'=' + badgesOf(row);
            QCOMPARE(row->findChild<QLabel *>(QStringLiteral("details"))->text(), ModelRow::details(row->model()));
        }
        QTEST(badges.join(u' '), "badges");
    }

    void details()
    {
        // The details read size · language · description, using the real catalogue sizes rather
        // than the small ones.
        QCOMPARE(ModelRow::details(*SpeechModel::model(QStringLiteral("large-v3-turbo-q5_0"))),
                 QStringLiteral("574 MB · Multilingual · Best accuracy in any language. Needs more memory."));
        QCOMPARE(ModelRow::details(*SpeechModel::model(QStringLiteral("base.en"))),
                 QStringLiteral("148 MB · English only · Fast and light, English only."));
        // Sizes use 1000-based units with three significant digits: 1500 gives 1.50 kB, 48,760,196
        // gives 48.8 MB and 1,209,605,376 gives 1.21 GB.
        QCOMPARE(SettingsForm::fileSizeText(999), QStringLiteral("999 bytes"));
        QCOMPARE(SettingsForm::fileSizeText(1500), QStringLiteral("1.50 kB"));
        QCOMPARE(SettingsForm::fileSizeText(48'760'196), QStringLiteral("48.8 MB"));
        QCOMPARE(SettingsForm::fileSizeText(1'209'605'376), QStringLiteral("1.21 GB"));
    }

    // The controls by download state first, installation second.
    void controls_data()
    {
        // The download column is empty for no download, "held" for one paused part way and
        // "failed" for one the server refused.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("download"); // "", "held", "failed"
        QTest::addColumn<QString>("controls");

        // Every row starts from small.en installed and active and base.en installed; only the
        // download state changes between rows.
        QTest::newRow("not installed") << "base" << "" << "download";
        QTest::newRow("installed, active") << "small.en" << "" << "delete";
        QTest::newRow("installed, not active") << "base.en" << "" << "use delete";
        QTest::newRow("downloading") << "base" << "held" << "progress cancel";
        QTest::newRow("failed") << "base" << "failed" << "retry";
        // While a download runs, its controls replace those of the installed model.
        QTest::newRow("installed, downloading again") << "base.en" << "held" << "progress cancel";
        QTest::newRow("installed, failed again") << "base.en" << "failed" << "retry";
    }

    void controls()
    {
        QFETCH(QString, id);
        QFETCH(QString, download);
        // Each row builds a fresh rig and pane, so nothing carries over from one row to the next.
        auto rig = smallRig(m_server, {"small.en", "base.en"}, activeModel(QStringLiteral("small.en")));
        // The server holds after a quarter of the body, so the download stays at a fraction of
        // about 0.25, above the 0.2 that is waited for below.
        if (download == QLatin1String("held"))
            serve(id, valid(kSmall / 4));
        else if (download == QLatin1String("failed"))
            serve(id, errorReply(500));
        const std::unique_ptr<SpeechModelsSettings> paneOwner(rig->pane<SpeechModelsSettings>());
        SpeechModelsSettings &pane = *paneOwner;
        if (!download.isEmpty()) {
            // The download is started on the store directly rather than through the row, so the
            // test sees how the pane reflects a state it did not cause.
            rig->app->models().download(modelOf(id));
            // Waits until the store reports the state the row describes: part way through for
            // "held", failed for "failed".
            QTRY_VERIFY(download == QLatin1String("held")
                            ? rig->app->models().downloads().value(id).fraction() > 0.2
                            : rig->app->models().downloads().value(id).isFailed());
        }
        ModelRow *row = rowOf(pane, id);
        QVERIFY(row);
        QTEST(controlsOf(row), "controls");
        auto *failure = row->findChild<QLabel *>(QStringLiteral("failure"));
        QCOMPARE(failure->isVisibleTo(row), download == QLatin1String("failed"));
        if (download == QLatin1String("failed")) {
            QCOMPARE(failure->text(), QStringLiteral("The downloaded file was incomplete or invalid. You can retry."));
            // The failure text uses the colour of the error tone from the label's own palette.
            QCOMPARE(failure->palette().color(QPalette::WindowText),
                     SettingsForm::color(SettingsForm::Tone::error, failure->palette()));
        }
        // The progress bar counts to 1000: a fraction of 0.25 must show as 250 once the views
        // catch up.
        if (download == QLatin1String("held")) // progress reaches the views within a frame
            QTRY_COMPARE(row->findChild<QProgressBar *>(QStringLiteral("progress"))->value(),
                         int(std::lround(rig->app->models().downloads().value(id).fraction() * 1000)));
        // Ends the held or failed download before the rig goes away.
        rig->app->models().cancelDownload(modelOf(id));
    }

    // A download from start to end as the user drives it: progress, the row moving to
    // "Installed", the first model becoming active through the picker's "Use".
    void downloadInstallsAndMoves()
    {
        // The server holds after half of the body, so the row can be checked mid-download before
        // release() lets the rest through.
        serve(QStringLiteral("base"), valid(kSmall / 2));
        auto rig = smallRig(m_server);
        const std::unique_ptr<SpeechModelsSettings> paneOwner(rig->pane<SpeechModelsSettings>());
        SpeechModelsSettings &pane = *paneOwner;
        ModelRow *row = rowOf(pane, QStringLiteral("base"));
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("download")), Qt::LeftButton);
        // Compared without waiting: the click itself switches the row's controls.
        QCOMPARE(controlsOf(row), QStringLiteral("progress cancel"));
        // Half of 1000, with one step of room for rounding.
        QTRY_VERIFY(row->findChild<QProgressBar *>(QStringLiteral("progress"))->value() >= 499);
        // The path matches the one serve() set for base.
        m_server.release(QStringLiteral("/models/ggml-base.bin"));
        // The first two sections are compared exactly; the trailing space comes from the " | "
        // separator.
        QTRY_COMPARE(layoutOf(pane).section(u'|', 0, 1),
                     QStringLiteral("Installed: base | Recommended: large-v3-turbo-q5_0 small.en "));
        // Only the start of the third section is checked, because Parakeet may follow depending on
        // the build.
        QVERIFY(layoutOf(pane).section(u'|', 2).startsWith(QStringLiteral(" More Models: small base.en")));
        // The same pointer as before the download: the row widget was moved to the Installed
        // section, not destroyed and created anew.
        QCOMPARE(rowOf(pane, QStringLiteral("base")), row); // moved, not made again
        QCOMPARE(controlsOf(row), QStringLiteral("use delete"));
        // Nothing chose it yet: the picker shows no selection until the user does.
        auto *picker = pane.findChild<QComboBox *>(QStringLiteral("modelPicker"));
        QCOMPARE(picker->currentIndex(), -1);
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("use")), Qt::LeftButton);
        // Compared right away, because "Use" sets the active model synchronously.
        QCOMPARE(rig->app->settings().activeModelID(), QStringLiteral("base"));
        // The row's controls catch up later, so this waits for them.
        QTRY_COMPARE(controlsOf(rowOf(pane, QStringLiteral("base"))), QStringLiteral("delete"));
        QCOMPARE(pane.findChild<QComboBox *>(QStringLiteral("modelPicker"))->currentData().toString(),
                 QStringLiteral("base"));
    }

    // Cancel returns the row to "Download" without a message; a failure shows "Retry", which
    // restarts at zero.
    void cancelAndRetry()
    {
        auto rig = smallRig(m_server);
        const std::unique_ptr<SpeechModelsSettings> paneOwner(rig->pane<SpeechModelsSettings>());
        SpeechModelsSettings &pane = *paneOwner;
        ModelRow *row = rowOf(pane, QStringLiteral("small"));

        // Replies are set just before each click, because each click makes a new request to the
        // same path.
        serve(QStringLiteral("small"), valid(kSmall / 2));
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("download")), Qt::LeftButton);
        QTRY_VERIFY(row->findChild<QProgressBar *>(QStringLiteral("progress"))->value() >= 499);
        QTest::mouseClick(row->findChild<QToolButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        // Cancelling shows "Download" again without any failure message.
        QCOMPARE(controlsOf(row), QStringLiteral("download"));
        QVERIFY(!visible(row, QStringLiteral("failure")));
        // Cancelling removes the download's entry completely rather than keeping it marked as
        // cancelled.
        QVERIFY(rig->app->models().downloads().isEmpty());

        // A 500 status makes the next download fail, so the row shows only "Retry".
        serve(QStringLiteral("small"), errorReply(500));
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("download")), Qt::LeftButton);
        QTRY_COMPARE(controlsOf(row), QStringLiteral("retry"));
        QVERIFY(visible(row, QStringLiteral("failure")));

        // The retry is held after a quarter, so the test can check it started again from zero.
        serve(QStringLiteral("small"), valid(kSmall / 4));
        QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("retry")), Qt::LeftButton);
        QCOMPARE(controlsOf(row), QStringLiteral("progress cancel"));
        // Compared right after the click, before any bytes arrive: the retry shows 0, not the
        // failed attempt's progress.
        QCOMPARE(row->findChild<QProgressBar *>(QStringLiteral("progress"))->value(), 0);
        QVERIFY(!visible(row, QStringLiteral("failure")));
        // Stops the held retry so the server's held request does not outlast the test.
        rig->app->models().cancelDownload(modelOf(QStringLiteral("small")));
    }

    // A keyboard user's journey through one row: Space on each control in turn. The focus
    // stays on the control acted on or moves to the one that replaced it, never to another
    // row's "Download" nor to a "Delete"; each control says which model it acts on.
    void focusFollowsTheAction()
    {
        auto rig = smallRig(m_server);
        const std::unique_ptr<SpeechModelsSettings> paneOwner(rig->pane<SpeechModelsSettings>());
        SpeechModelsSettings &pane = *paneOwner;
        // Focus moves only in an active window, so the pane is shown and activated first.
        pane.show();
        pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pane));
        ModelRow *row = rowOf(pane, QStringLiteral("base"));
        auto *picker = pane.findChild<QComboBox *>(QStringLiteral("modelPicker"));
        const auto focused = [] { return QApplication::focusWidget(); };
        const auto control = [row](const char *name) { return row->findChild<QWidget *>(QLatin1String(name)); };
        // Space goes to whatever has the focus at that moment, the way a keyboard user would press
        // it.
        const auto press = [&] { QTest::keyClick(focused(), Qt::Key_Space); };
        control("download")->setFocus();

        struct Step
        {
            // Each step is identified by the accessible name of the control that has the focus,
            // which also checks that the name includes the model.
            const char *action;                   // what Space is pressed on, by its accessible name
            LoopbackHttpServer::Reply reply;      // what the server gives, when it matters
            std::function<bool()> settled;        // the state the press leads to
            std::function<QWidget *()> expected;  // where the focus then is
        };
        // These read the store's entry for base; an id with no entry reads as neither downloading
        // nor failed.
        const auto downloading = [&] { return rig->app->models().downloads().value(QStringLiteral("base")).isDownloading(); };
        const auto failed = [&] { return rig->app->models().downloads().value(QStringLiteral("base")).isFailed(); };
        // The sequence runs Download (held) so focus goes to Cancel; Cancel so focus goes back to
        // Download; Download (500) so focus goes to Retry; Retry (full body) installs, so focus
        // goes to Use; Use makes base active and its Use button goes away, so focus goes to the
        // picker.
        const std::vector<Step> steps{
            {"Download Base", valid(kSmall / 2), downloading, [&] { return control("cancel"); }},
            {"Cancel Downloading Base", {}, [&] { return rig->app->models().downloads().isEmpty(); },
             [&] { return control("download"); }},
            {"Download Base", errorReply(500), failed, [&] { return control("retry"); }},
            {"Retry Base", valid(), [&] { return rig->app->models().installed().contains(QStringLiteral("base")); },
             [&] { return control("use"); }},
            {"Use Base", {}, [&] { return rig->app->settings().activeModelID() == QStringLiteral("base"); },
             [&] { return static_cast<QWidget *>(picker); }},
        };
        for (const Step &step : steps) {
            QVERIFY(focused());
            // The focused control must be the one the step names before Space is pressed.
            QCOMPARE(focused()->accessibleName(), QLatin1String(step.action));
            // The reply is set on every step; the steps that start no request carry an empty
            // Reply.
            serve(QStringLiteral("base"), step.reply);
            press();
            // The action's name becomes the failure message, so a failure shows which step did not
            // settle.
            QTRY_VERIFY2(step.settled(), step.action);
            QTRY_COMPARE(focused(), step.expected());
        }
        // "Delete" is never focused on the way, but it still names its model.
        QCOMPARE(control("delete")->accessibleName(), QStringLiteral("Delete Base"));
    }

    // Rows take the height their content needs after every change, whichever row the change
    // was in: "Use" moves the "Active" badge and a button from one row to another, which
    // narrows or widens the text beside them.
    void rowsLayOutAgainAfterEachChange()
    {
        // Four installed models, one of them active, give rows both with and without "Use" and the
        // "Active" badge.
        Rig rig({"large-v3-turbo-q5_0", "small.en", "base", "base.en"}, activeModel(QStringLiteral("large-v3-turbo-q5_0")));
        // The pane is placed in the real settings window, so the rows are laid out at the window's
        // real width.
        rig.views->settingsNavigation().show(SettingsSection::speechModels);
        QWidget *window = rig.views->windows().find(QStringLiteral("settings"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *pane = window->findChild<SpeechModelsSettings *>();
        QVERIFY(pane);
        // The first layout must already be correct before any change is made.
        QTRY_COMPARE(layoutFaults(*pane), QStringList());
        // Each id in this order is inactive at the moment it is clicked, so its "Use" is visible;
        // the row that was active before gets its "Use" back each time.
        for (const QString &id : {u"small.en"_qs, u"base"_qs, u"large-v3-turbo-q5_0"_qs, u"base.en"_qs}) {
            auto *use = rowOf(*pane, id)->findChild<QPushButton *>(QStringLiteral("use"));
            QVERIFY2(use && use->isVisible(), qPrintable(id));
            use->click();
            // The active model changes synchronously; the layout is then waited on.
            QCOMPARE(rig.app->settings().activeModelID(), std::optional<QString>(id));
            QTRY_COMPARE(layoutFaults(*pane), QStringList());
        }
        window->close();
    }

    // A download keeps running when the settings window closes and shows again when it reopens.
    void downloadOutlivesTheWindow()
    {
        serve(QStringLiteral("base.en"), valid(kSmall / 2));
        auto rig = smallRig(m_server);
        rig->views->settingsNavigation().show(SettingsSection::speechModels);
        // The cast has to succeed so that its pane can be reached.
        auto *window = qobject_cast<SettingsView *>(rig->views->windows().find(QStringLiteral("settings")));
        QVERIFY(window);
        auto *pane = qobject_cast<SpeechModelsSettings *>(window->pane());
        QVERIFY(pane);
        QTest::mouseClick(rowOf(*pane, QStringLiteral("base.en"))->findChild<QPushButton *>(QStringLiteral("download")),
                          Qt::LeftButton);
        // Roughly half: the server holds after kSmall / 2 bytes.
        QTRY_VERIFY(rig->app->models().downloads().value(QStringLiteral("base.en")).fraction() >= 0.49);
        window->close(); // deletes itself
        // The window is gone from the registry once its deletion has run.
        QTRY_VERIFY(rig->views->windows().find(QStringLiteral("settings")) == nullptr);

        // Opening again builds a new window and pane, which must read the running download from
        // the store.
        rig->views->settingsNavigation().show(SettingsSection::speechModels);
        window = qobject_cast<SettingsView *>(rig->views->windows().find(QStringLiteral("settings")));
        pane = qobject_cast<SpeechModelsSettings *>(window->pane());
        // The new row shows the download already running, with no click made in this window.
        QCOMPARE(controlsOf(rowOf(*pane, QStringLiteral("base.en"))), QStringLiteral("progress cancel"));
        // Sends the rest of the body, so the download finishes after the window was rebuilt.
        m_server.release(QStringLiteral("/models/ggml-base.en.bin"));
        QTRY_VERIFY(rig->app->models().installed().contains(QStringLiteral("base.en")));
        QTRY_COMPARE(SpeechModelsSettings::sectionOf(rowOf(*pane, QStringLiteral("base.en"))),
                     QStringLiteral("Installed"));
        window->close();
    }

    void confirmations_data()
    {
        // Each row gives the model to delete, whether the box is confirmed, the expected title and
        // message, and the active and installed models afterwards.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("activeAfter");
        QTest::addColumn<QString>("installedAfter");

        // Deleting the active model stops dictation; the row expects base to become active and
        // only base and small.en to remain.
        QTest::newRow("the active model, deleted")
            << "large-v3-turbo-q5_0" << true << "Delete the active model?"
            << "Dictation will stop working until you choose or download another model." << "base"
            << "base small.en";
        // Escape keeps the model and leaves the active choice as it was.
        QTest::newRow("the active model, kept") << "large-v3-turbo-q5_0" << false << "Delete the active model?"
                                                << "Dictation will stop working until you choose or download "
                                                   "another model."
                                                << "large-v3-turbo-q5_0" << "large-v3-turbo-q5_0 base small.en";
        // For a model that is not active, the title uses its display name and the message says it
        // can be downloaded again.
        QTest::newRow("another model, deleted") << "small.en" << true << "Delete Small (English only)?"
                                                << "You can download it again later." << "large-v3-turbo-q5_0"
                                                << "large-v3-turbo-q5_0 base";
        QTest::newRow("another model, kept") << "base" << false << "Delete Base?"
                                             << "You can download it again later." << "large-v3-turbo-q5_0"
                                             << "large-v3-turbo-q5_0 base small.en";
    }

    void confirmations()
    {
        QFETCH(QString, id);
        QFETCH(bool, confirm);
        Rig rig({"large-v3-turbo-q5_0", "base", "small.en"}, activeModel(QStringLiteral("large-v3-turbo-q5_0")));
        const std::unique_ptr<SpeechModelsSettings> paneOwner(rig.pane<SpeechModelsSettings>());
        SpeechModelsSettings &pane = *paneOwner;
        pane.show();
        ModelRow *row = rowOf(pane, id);
        // The delete control is a QToolButton, not a QPushButton.
        QTest::mouseClick(row->findChild<QToolButton *>(QStringLiteral("delete")), Qt::LeftButton);
        // The row keeps the box it opened, so the test reads it from the row.
        QMessageBox *box = row->confirmation();
        QVERIFY(box);
        // The box appears asynchronously after the click.
        QTRY_VERIFY(box->isVisible());
        QFETCH(QString, title);
        // Checks the window title, the question and the label of the confirming button.
        verifyConfirmation(box, QStringLiteral("Delete Model"), title, QStringLiteral("Delete"));
        QTEST(box->informativeText(), "message");
        if (confirm) {
            // Confirmation goes through the button's object name; Escape below rejects the box.
            box->findChild<QPushButton *>(QStringLiteral("confirmDelete"))->click();
        } else {
            QTest::keyClick(box, Qt::Key_Escape);
        }
        // Waits until the row no longer holds an open box.
        QTRY_VERIFY(!row || !row->confirmation());
        // Lets queued events run once before the layout is read.
        QTest::qWait(0);
        QFETCH(QString, installedAfter);
        // Only the Installed section is compared, trimmed of the separator's spaces.
        QTRY_COMPARE(layoutOf(pane).section(u'|', 0, 0).trimmed(), QStringLiteral("Installed: ") + installedAfter);
        // No active model reads as an empty string, so all rows compare the same way.
        QTEST(rig.app->settings().activeModelID().value_or(QString()), "activeAfter");
    }

    // While a dictation runs the picker warns that a new choice waits for the next one.
    void inProgressCaption()
    {
        Rig rig({"base.en"}, activeModel(QStringLiteral("base.en")));
        const std::unique_ptr<SpeechModelsSettings> paneOwner(rig.pane<SpeechModelsSettings>());
        SpeechModelsSettings &pane = *paneOwner;
        pane.show();
        auto *caption = pane.findChild<QLabel *>(QStringLiteral("inProgress"));
        // The caption's text is the pane's own constant, so the wording can change without this
        // test changing.
        QCOMPARE(caption->text(), SpeechModelsSettings::inProgressText());
        // Hidden while no dictation is running.
        QVERIFY(!caption->isVisible());
        // A press starts dictation, with base.en installed and active.
        rig.app->coordinator().handlePress();
        QTRY_VERIFY(rig.app->coordinator().state().is(DictationState::Kind::recording));
        // Visible as soon as the coordinator reports recording.
        QVERIFY(caption->isVisible());
        // The caption uses the colour of the warning tone from its own palette.
        QCOMPARE(caption->palette().color(QPalette::WindowText),
                 SettingsForm::color(SettingsForm::Tone::warning, caption->palette()));
        // Cancelling brings the coordinator back to rest, and the caption hides again.
        rig.app->coordinator().cancel();
        QTRY_VERIFY(!caption->isVisible());
    }

    // Choosing in the picker makes that model active; an outside change moves the picker.
    void picker()
    {
        Rig rig({"base", "base.en"}, activeModel(QStringLiteral("base")));
        const std::unique_ptr<SpeechModelsSettings> paneOwner(rig.pane<SpeechModelsSettings>());
        SpeechModelsSettings &pane = *paneOwner;
        auto *picker = pane.findChild<QComboBox *>(QStringLiteral("modelPicker"));
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is emitted by hand to act as a user's choice.
        picker->setCurrentIndex(1);
        Q_EMIT picker->activated(1);
        // Item 1 is base.en because the picker lists the installed models in the order "base",
        // "base.en".
        QCOMPARE(rig.app->settings().activeModelID(), QStringLiteral("base.en"));
        QTRY_VERIFY(visible(rowOf(pane, QStringLiteral("base.en")), QStringLiteral("active")));
        QVERIFY(!visible(rowOf(pane, QStringLiteral("base")), QStringLiteral("active")));
        // A change made outside the pane must move the picker to match.
        rig.app->modelRules().selectModel(QStringLiteral("base"));
        QTRY_COMPARE(pane.findChild<QComboBox *>(QStringLiteral("modelPicker"))->currentData().toString(),
                     QStringLiteral("base"));
    }

    // The pane empty, downloading and with models installed, in both schemes, for people to look at.
    void screenshots_data()
    {
        // The column is named "dark" but holds any of the three looks, one per row.
        QTest::addColumn<WindowShots::Look>("dark");
        QTest::newRow("light") << WindowShots::Look::light;
        QTest::newRow("dark") << WindowShots::Look::dark;
        QTest::newRow("gtk3-dark") << WindowShots::Look::gtk3Dark;
    }

    void screenshots()
    {
        QFETCH(WindowShots::Look, dark);
        // The look applies to the whole application, so it is set back to light at the end.
        WindowShots::useLook(dark);
        const auto shoot = [](Rig &rig, const QString &name, WindowShots::Look dark) {
            rig.views->settingsNavigation().show(SettingsSection::speechModels);
            QWidget *window = rig.views->windows().find(QStringLiteral("settings"));
            // A fixed size, so that every picture has the same frame.
            window->resize(800, 760);
            // Waits out the state-change fade, so the picture shows its final state.
            QTest::qWait(SettingsForm::kStateChangeMs + 50); // fades over
            QVERIFY(WindowShots::save(window, name, dark));
            window->close();
        };
        {
            // A default Rig has nothing installed, which gives the empty state.
            Rig rig;
            shoot(rig, QStringLiteral("speech-models-empty"), dark);
        }
        {
            // The server holds after two fifths of the body, so the picture catches a partly
            // filled progress bar; small fails with a 404.
            serve(QStringLiteral("large-v3-turbo-q5_0"), valid(kSmall * 2 / 5));
            serve(QStringLiteral("small"), errorReply(404));
            // Only the downloading model is small; the others show their real sizes.
            auto rig = std::make_unique<Rig>(QStringList{"base.en"}, activeModel(QStringLiteral("base.en")),
                                             [this](ModelStoreOptions &options) {
                                                 options.repositoryBaseURL = m_server.url();
                                                 // The real catalogue is used, and only entries 0 and
                                                 // 1 get the small body's size and digest, so the
                                                 // other rows show their real sizes.
                                                 options.catalog = SpeechModel::catalog();
                                                 for (int i : {0, 1}) {
                                                     options.catalog[i].approxBytes = kSmall;
                                                     options.catalog[i].digest = modelDigest();
                                                 }
                                             });
            // Both downloads are started on the store directly, before the window is opened.
            rig->app->models().download(modelOf(QStringLiteral("large-v3-turbo-q5_0")));
            rig->app->models().download(modelOf(QStringLiteral("small")));
            QTRY_VERIFY(rig->app->models().downloads().value(QStringLiteral("small")).isFailed());
            // Greater than 0.3 is reached once the held two fifths have arrived.
            QTRY_VERIFY(rig->app->models().downloads().value(QStringLiteral("large-v3-turbo-q5_0")).fraction() > 0.3);
            shoot(*rig, QStringLiteral("speech-models-downloading"), dark);
            // Stops the held download so it does not outlast this rig.
            rig->app->models().cancelDownload(modelOf(QStringLiteral("large-v3-turbo-q5_0")));
        }
        {
            Rig rig({"large-v3-turbo-q5_0", "small.en", "base"}, activeModel(QStringLiteral("large-v3-turbo-q5_0")));
            shoot(rig, QStringLiteral("speech-models-installed"), dark);
        }
        // Puts back the light look, so tests that run later are not affected by this one.
        WindowShots::useLook(WindowShots::Look::light);
    }
};

int main(int argc, char *argv[])
{
    // The panes are widgets, so a QApplication must exist before any test slot runs.
    QApplication app(argc, argv);
    TestSpeechModelsSettings test;
    // qExec runs the private slots in declaration order, with the command-line arguments choosing
    // which ones run.
    return QTest::qExec(&test, argc, argv);
}

#include "TestSpeechModelsSettings.moc"
