// Which sources count as input devices, in what order, and looking one up by uid.

#include "FakeAudio.h"
#include "audio/InputDevices.h"

#include <QTest>

// Fixed source lists go through InputDevices to check which sources count as inputs, the order
// they come out in, and uid lookups.
class TestInputDevices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsInputsInSystemOrder()
    {
        FakeAudioSources sources;
        // Only three entries are usable inputs. The others are each excluded for one reason: the
        // monitor flag is set, there are zero channels, the uid is empty, or the name is empty.
        sources.list = {
            {12, QStringLiteral("zz_usb"), QStringLiteral("USB Headset"), 1, false},
            {2, QStringLiteral("out.monitor"), QStringLiteral("Monitor of Speakers"), 2, true},
            {5, QStringLiteral("aa_array"), QStringLiteral("Built-in Array"), 4, false},
            {6, QStringLiteral("no_channels"), QStringLiteral("Broken"), 0, false},
            {7, QString(), QStringLiteral("No identifier"), 2, false},
            {8, QStringLiteral("no_name"), QString(), 2, false},
            {0, QStringLiteral("virtual"), QStringLiteral("Virtual Source"), 2, false},
        };
        InputDevices devices(sources);
        const std::vector<InputDevice> expected = {{QStringLiteral("zz_usb"), QStringLiteral("USB Headset")},
                                                   {QStringLiteral("aa_array"), QStringLiteral("Built-in Array")},
                                                   {QStringLiteral("virtual"), QStringLiteral("Virtual Source")}};
        // The expected order is the fake's own order, not sorted by uid ("zz_usb" comes before
        // "aa_array") or by id (id 0 comes last).
        QVERIFY(devices.list() == expected);

        QCOMPARE(devices.lookup(QStringLiteral("aa_array")), std::optional<quint32>(5));
        QCOMPARE(devices.lookup(QStringLiteral("virtual")), std::optional<quint32>(0)); // 0 is a valid id here
        // Sources that were filtered out cannot be found by uid, just like a uid that was never
        // listed.
        QCOMPARE(devices.lookup(QStringLiteral("out.monitor")), std::nullopt);
        QCOMPARE(devices.lookup(QStringLiteral("no_channels")), std::nullopt);
        QCOMPARE(devices.lookup(QStringLiteral("unplugged")), std::nullopt);
    }

    void outputsOnlyOrUnreadableListNothing()
    {
        FakeAudioSources sources;
        sources.list = {{1, QStringLiteral("out.monitor"), QStringLiteral("Monitor of Speakers"), 2, true}};
        InputDevices devices(sources);
        QVERIFY(devices.list().empty());
        // Both changes are made after construction, so the checks that follow expect list() and
        // lookup() to read the sources when called.
        sources.list.push_back({3, QStringLiteral("mic"), QStringLiteral("Microphone"), 1, false});
        sources.readable = false;
        QVERIFY(devices.list().empty());
        QCOMPARE(devices.lookup(QStringLiteral("mic")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestInputDevices)
#include "TestInputDevices.moc"
