#pragma once
// Pictures of windows drawn offscreen, in the light and the dark palette of the Fusion style,
// saved to build/screenshots so a person can look at them.

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLayout>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace WindowShots {

inline QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
    p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Base, QColor(0x1F, 0x1F, 0x22));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x37));
    p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
    p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xE4));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3E));
    p.setColor(QPalette::ToolTipText, QColor(0xEE, 0xEE, 0xEE));
    p.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return p;
}

// Sets the scheme for the windows built after this call.
inline void useScheme(bool dark)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
}

// The three looks the pictures are taken in: Fusion light, Fusion dark, and what a GNOME desktop
// in its dark style gives a Qt program (the dark palette with the Adwaita icon theme, whose
// icons must not stand in for Parlo's own).
enum class Look { light, dark, gtk3Dark };

inline QString suffix(Look look)
{
    switch (look) {
    case Look::light:
        return {};
    case Look::dark:
        return QStringLiteral("-dark");
    case Look::gtk3Dark:
        return QStringLiteral("-gtk3-dark");
    }
    return {};
}

// Sets the icon theme, looked up where the desktop installs them: a platform without a desktop
// theme (offscreen) searches only Qt's resources.
inline void useIconTheme(const QString &theme)
{
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList dataDirs =
        qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")).split(u':', Qt::SkipEmptyParts);
    for (const QString &dir : dataDirs)
        if (!paths.contains(dir + QStringLiteral("/icons")))
            paths << dir + QStringLiteral("/icons");
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(theme);
}

inline void useLook(Look look)
{
    static const QString initialTheme = QIcon::themeName();
    useIconTheme(look == Look::gtk3Dark ? QStringLiteral("Adwaita") : initialTheme);
    useScheme(look != Look::light);
}

inline QString folder()
{
    const QString path = QStringLiteral(PARLO_SCREENSHOT_DIR);
    QDir().mkpath(path);
    return path;
}

// Saves `name`.png with the look's suffix; the widget is laid out at its size first.
inline bool save(QWidget *widget, const QString &name, Look look)
{
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    return widget->grab().save(folder() + u'/' + name + suffix(look) + QStringLiteral(".png"));
}

inline bool save(QWidget *widget, const QString &name, bool dark)
{
    return save(widget, name, dark ? Look::dark : Look::light);
}

} // namespace WindowShots

Q_DECLARE_METATYPE(WindowShots::Look)
