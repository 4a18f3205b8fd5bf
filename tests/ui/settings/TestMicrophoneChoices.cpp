// The microphone picker's entries for the stored choice and the devices of the moment.
#include "ui/settings/MicrophoneChoices.h"

#include <QTest>

// Lets std::optional<QString> be used as a QTest data column.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestMicrophoneChoices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entries_data()
    {
        // Each string is uid:name, split at the first colon, so a name may itself contain colons.
        QTest::addColumn<QStringList>("devices"); // uid:name
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("missing");

        const QStringList two{u"a:Built-in"_qs, u"b:USB Mic"_qs};
        // The first entry is always System Default with no uid. A stored uid that matches no
        // device adds a Disconnected device entry at the end, and storedDeviceMissing reports that
        // case.
        QTest::newRow("nothing stored") << two << std::optional<QString>() << QStringList{u"System Default"_qs, u"Built-in"_qs, u"USB Mic"_qs} << false;
        QTest::newRow("a connected device") << two << std::optional<QString>(u"b"_qs) << QStringList{u"System Default"_qs, u"Built-in"_qs, u"USB Mic"_qs} << false;
        QTest::newRow("an unplugged device comes last") << two << std::optional<QString>(u"c"_qs)
                                                        << QStringList{u"System Default"_qs, u"Built-in"_qs, u"USB Mic"_qs, u"Disconnected device"_qs} << true;
        QTest::newRow("no devices at all") << QStringList{} << std::optional<QString>() << QStringList{u"System Default"_qs} << false;
        // Even with no devices at all, a stored uid still gets its own entry, so the picker can
        // show the current choice.
        QTest::newRow("no devices, one stored") << QStringList{} << std::optional<QString>(u"a"_qs)
                                                << QStringList{u"System Default"_qs, u"Disconnected device"_qs} << true;
    }

    void entries()
    {
        QFETCH(QStringList, devices);
        QFETCH(std::optional<QString>, stored);
        QFETCH(QStringList, titles);
        QFETCH(bool, missing);
        std::vector<InputDevice> list;
        for (const QString &d : devices)
            list.push_back({d.section(u':', 0, 0), d.section(u':', 1)});
        const auto choices = MicrophoneChoices::entries(list, stored);
        QStringList shown;
        for (const auto &c : choices)
            shown << c.title;
        QCOMPARE(shown, titles);
        // The System Default entry is the one with no uid.
        QCOMPARE(choices.front().uid, std::nullopt);
        // Every stored choice has exactly one entry that stands for it.
        QCOMPARE(std::count_if(choices.begin(), choices.end(), [&](const MicrophoneChoice &c) { return c.uid == stored; }), 1);
        QCOMPARE(MicrophoneChoices::storedDeviceMissing(list, stored), missing);
    }
};

// No widgets are built, so an appless main is enough.
QTEST_APPLESS_MAIN(TestMicrophoneChoices)
#include "TestMicrophoneChoices.moc"
