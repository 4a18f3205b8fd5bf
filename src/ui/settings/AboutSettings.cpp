/*
 * Builds the About pane of the settings: the app's icon, name and version line, three link rows
 * that open in the browser, and expandable acknowledgements with their notices. The version line
 * first appears without a compute device and is rewritten once the device future finishes.
 * Acknowledgements are built once and cached; the framework's licence is read from a resource,
 * with a pointer to its online licence page when that fails. Disclosure rows use their own
 * tool-button subclass, so an accessibility factory, installed once on first use, can present them
 * as expandable buttons.
 */
#include "AboutSettings.h"

#include "SettingsForm.h"
#include "SettingsIcons.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SettingsForm;

namespace {

// The whisper.cpp notice, shown word for word when its row is opened.
const char kWhisperLicence[] =
    "Local speech recognition. https://github.com/ggml-org/whisper.cpp\n"
    "\n"
    "MIT License\n"
    "\n"
    "Copyright (c) 2023-2026 The whisper.cpp authors\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
    "associated documentation files (the \"Software\"), to deal in the Software without restriction, including "
    "without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, and/or sell "
    "copies of the Software, and to permit persons to whom the Software is furnished to do so, subject to the "
    "following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in all copies or substantial "
    "portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT NOT "
    "LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO "
    "EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER "
    "IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE "
    "USE OR OTHER DEALINGS IN THE SOFTWARE.";

const char kModelWeights[] =
    "Speech models are downloaded on request from the whisper.cpp model repository on Hugging Face "
    "(ggerganov/whisper.cpp). They are ggml conversions of OpenAI's Whisper models, released under the MIT "
    "licence.";

// Parlo's update check is its own code; the framework credited here is the one Parlo is built on.
const char kFrameworkName[] = "Qt";
// Placed before the framework's licence text in its acknowledgement.
const char kFrameworkLine[] = "Application framework: windows, tray, networking and the update check. "
                              "https://www.qt.io/\n\n";
// Used only when the licence resource cannot be read or is empty.
const char kFrameworkLicenceURL[] = "https://doc.qt.io/qt-6/lgpl.html";
const char kFrameworkLicenceResource[] = ":/licences/Qt-LICENSE.txt";

// A link row: the symbol, the title, and an arrow that says it leaves Parlo.
QPushButton *linkRow(const QString &title, Symbol symbol, const QUrl &url, QWidget *parent)
{
    // A flat button holding a row of labels. The labels ignore the mouse so that a click anywhere
    // reaches the button. The minimum height comes from the row's hint, because the button has no
    // text of its own to size by.
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(title);
    button->setAccessibleDescription(AboutSettings::linkHint(title, url));
    button->setToolTip(url.toString());
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(8);
    const QColor secondary = color(Tone::secondary, button->palette());
    auto *icon = new QLabel(button);
    icon->setFixedWidth(22);
    icon->setAlignment(Qt::AlignCenter);
    // Rendered at the button's device pixel ratio so the icon stays sharp on high-density screens.
    icon->setPixmap(SettingsIcons::icon(symbol, secondary).pixmap(QSize(18, 18), button->devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(new QLabel(title, button));
    row->addStretch();
    auto *arrow = new QLabel(button);
    arrow->setPixmap(SettingsIcons::drawn(Symbol::arrowUpRight, secondary).pixmap(QSize(12, 12)));
    row->addWidget(arrow);
    for (QLabel *label : button->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setMinimumHeight(row->sizeHint().height());
    // The button is the connection's context, so the connection ends with the button.
    QObject::connect(button, &QPushButton::clicked, button, [url] { QDesktopServices::openUrl(url); });
    return button;
}

// A class of its own, so assistive technology asks for its interface by this name before
// Qt's tool button interface answers.
class DisclosureButton : public QToolButton
{
    Q_OBJECT

public:
    using QToolButton::QToolButton;
};

// A disclosure reads as a button that is expanded or not, not as a check box.
class DisclosureInterface : public QAccessibleWidget
{
public:
    // Reports the role Button instead of the check box a checkable tool button would otherwise
    // present.
    explicit DisclosureInterface(QToolButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        // Always expandable; expanded mirrors the checked state, which is the notice's visibility.
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = button()->isChecked();
        return state;
    }
    // Press is listed first, ahead of whatever actions the base interface reports.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        // Press clicks the button, which toggles it and so opens or closes the notice exactly as a
        // mouse click would.
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QToolButton *button() const { return static_cast<QToolButton *>(widget()); }
};

// Answers only for the DisclosureButton class name; returning nullptr lets other factories and
// Qt's defaults handle every other widget.
QAccessibleInterface *disclosureInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("DisclosureButton"))
        return new DisclosureInterface(static_cast<QToolButton *>(object));
    return nullptr;
}

// A credit that opens to show its notice.
QWidget *acknowledgementRow(const Acknowledgement &credit, QWidget *parent)
{
    // A static initialised by a lambda, so the factory is installed once per process, on the first
    // row built, before that row's button exists.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(disclosureInterface);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *toggle = new DisclosureButton(box);
    toggle->setText(credit.name);
    toggle->setCheckable(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setAccessibleName(credit.name);
    column->addWidget(toggle);
    QLabel *notice = caption(credit.notice, box);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setContentsMargins(22, 0, 0, 6);
    notice->setVisible(false);
    column->addWidget(notice);
    // On each toggle the arrow and the notice follow the state. An event carrying only the
    // expanded flag tells assistive technology to re-read that state.
    QObject::connect(toggle, &QToolButton::toggled, box, [toggle, notice](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        notice->setVisible(open);
        QAccessible::State changed;
        changed.expanded = true;
        QAccessibleStateChangeEvent event(toggle, changed);
        QAccessible::updateAccessibility(&event);
    });
    return box;
}

} // namespace

QString AboutSettings::versionLine(const std::optional<QString> &shortVersion, const std::optional<QString> &build,
                                  const QString &computeDevice)
{
    // Missing or empty values fall back. For example, an empty version, no build and device "D"
    // give "Version 1.0 (1) · Speech: D"; an empty device leaves off the speech part.
    const QString version = shortVersion && !shortVersion->isEmpty() ? *shortVersion : QStringLiteral("1.0");
    const QString number = build && !build->isEmpty() ? *build : QStringLiteral("1");
    const QString line = QStringLiteral("Version ") + version + QStringLiteral(" (") + number + u')';
    return computeDevice.isEmpty() ? line : line + QStringLiteral(" · Speech: ") + computeDevice;
}

QString AboutSettings::linkHint(const QString &title, const QUrl &url)
{
    // Names the host when the URL has one; a URL without a host, such as a local file, names the
    // title instead.
    const QString host = url.host();
    return QStringLiteral("Opens ") + (host.isEmpty() ? title : host) + QStringLiteral(" in your browser");
}

// The file is read as UTF-8; an unreadable or empty file falls back to a "See" line with the
// licence page. Always returns three entries in this order: whisper.cpp, the model weights, then
// the framework.
std::vector<Acknowledgement> AboutSettings::makeAcknowledgements(const QString &licenceResource)
{
    QString licence;
    QFile file(licenceResource);
    if (file.open(QIODevice::ReadOnly))
        licence = QString::fromUtf8(file.readAll());
    if (licence.isEmpty())
        licence = QStringLiteral("See ") + QLatin1String(kFrameworkLicenceURL);
    return {
        {QStringLiteral("whisper.cpp"), QString::fromUtf8(kWhisperLicence)},
        {QStringLiteral("Whisper model weights"), QString::fromUtf8(kModelWeights)},
        {QString::fromLatin1(kFrameworkName), QString::fromUtf8(kFrameworkLine) + licence},
    };
}

const std::vector<Acknowledgement> &AboutSettings::acknowledgements()
{
    // A function-local static: built once, safely, on first use.
    static const std::vector<Acknowledgement> list =
        makeAcknowledgements(QString::fromLatin1(kFrameworkLicenceResource));
    return list;
}

AboutSettings::AboutSettings(QFuture<QString> computeDevice, QWidget *parent) : QWidget(parent)
{
    QVBoxLayout *column = paneColumn(this);
    column->setContentsMargins(20, 0, 20, 20);

    QFormLayout *identity = addSection(column, QString(), this);
    auto *head = new QHBoxLayout;
    head->setSpacing(16);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setPixmap(QIcon(QStringLiteral(":/icons/parlo.svg")).pixmap(QSize(64, 64), devicePixelRatioF()));
    icon->setFixedSize(64, 64);
    icon->setAccessibleName(QString()); // decoration: the name follows as text
    head->addWidget(icon);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto *name = new QLabel(QStringLiteral("Parlo"), this);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    lines->addWidget(name);
#ifdef PARLO_BUILD_NUMBER
    // The build number comes from a compile-time definition; without it the value is empty and
    // versionLine shows "1".
    const std::optional<QString> build = QStringLiteral(PARLO_BUILD_NUMBER);
#else
    const std::optional<QString> build;
#endif
    auto *version = new QLabel(versionLine(QStringLiteral(PARLO_VERSION), build), this);
    version->setObjectName(QStringLiteral("versionLine"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTone(version, Tone::secondary);
    lines->addWidget(version);
    // Finding the device may start a GPU driver: it is asked on a worker and shown when known.
    auto *watcher = new QFutureWatcher<QString>(version);
    QObject::connect(watcher, &QFutureWatcherBase::finished, version, [version, watcher, build] {
        if (watcher->future().resultCount() > 0)
            version->setText(versionLine(QStringLiteral(PARLO_VERSION), build, watcher->future().result()));
    });
    // The future is set after connecting, so an already finished future still delivers finished to
    // the handler.
    watcher->setFuture(computeDevice);
    auto *tagline = new QLabel(QStringLiteral("Less typing. More thinking."), this);
    setTone(tagline, Tone::secondary);
    lines->addWidget(tagline);
    head->addLayout(lines, 1);
    identity->addRow(head);

    QFormLayout *links = addSection(column, QString(), this);
    links->addRow(linkRow(QStringLiteral("Website"), Symbol::globe, websiteURL, this));
    links->addRow(linkRow(QStringLiteral("Privacy Policy"), Symbol::checkmarkShield, privacyURL, this));
    links->addRow(linkRow(QStringLiteral("Say Thanks"), Symbol::heart, thanksURL, this));

    QFormLayout *credits = addSection(column, QStringLiteral("Acknowledgements"), this);
    // One disclosure row per acknowledgement, in the cached list's order.
    for (const Acknowledgement &credit : acknowledgements())
        credits->addRow(acknowledgementRow(credit, this));
    column->addStretch();
}

#include "AboutSettings.moc"
