#pragma once
// Whether Parlo presents itself as a regular application (an entry in the taskbar and the
// window switcher) or only as its tray icon. A visible titled window always makes it regular;
// with none, the "always show" preference decides.

#include <QObject>
#include <QPointer>

class AppSettings;
class WindowDirectory;
class QWidget;

class DockPolicy : public QObject
{
    Q_OBJECT

public:
    enum class ActivationPolicy { regular, accessory };

    explicit DockPolicy(WindowDirectory &windows, QObject *parent = nullptr);

    // Remembers the settings; the first call also starts following window activation and closing.
    void install(AppSettings &settings);
    void refresh(const QWidget *excluding = nullptr);
    ActivationPolicy policy() const { return m_policy; }

Q_SIGNALS:
    void policyChanged(DockPolicy::ActivationPolicy policy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowDirectory &m_windows;
    QPointer<AppSettings> m_settings;
    bool m_observing = false;
    ActivationPolicy m_policy = ActivationPolicy::accessory;
};
