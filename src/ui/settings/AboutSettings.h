#pragma once
// The About pane: Parlo's icon, name and version, three web links, and the acknowledgements
// of the open-source parts Parlo is built on, each with its licence.

#include <QFuture>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <vector>

struct Acknowledgement
{
    QString name;
    QString notice;
};

class AboutSettings : public QWidget
{
    Q_OBJECT

public:
    // computeDevice: where speech is computed ("CPU", "GPU (Vulkan: …)"), added to the version
    // line once known; a future with no result leaves the line as it is.
    explicit AboutSettings(QFuture<QString> computeDevice = {}, QWidget *parent = nullptr);

    const QUrl websiteURL{QStringLiteral("https://parlo.app/")};
    const QUrl privacyURL{QStringLiteral("https://parlo.app/privacy")};
    const QUrl thanksURL{QStringLiteral("https://parlo.app/thanks")};

    // "Version 1.2.0 (345)"; a missing value reads "1.0" or "1". With a compute device:
    // "Version 1.2.0 (345) · Speech: CPU".
    static QString versionLine(const std::optional<QString> &shortVersion, const std::optional<QString> &build,
                               const QString &computeDevice = {});
    // "Opens parlo.app in your browser"; the title when the address has no host.
    static QString linkHint(const QString &title, const QUrl &url);
    // Built once per process. The third notice's licence comes from the resource at
    // `licenceResource`; if it cannot be read, a line pointing at the licence on the web.
    static const std::vector<Acknowledgement> &acknowledgements();
    static std::vector<Acknowledgement> makeAcknowledgements(const QString &licenceResource);
};
