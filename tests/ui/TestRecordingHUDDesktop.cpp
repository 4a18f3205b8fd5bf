#include <QTest>
class TestRecordingHUDDesktop : public QObject { Q_OBJECT };
QTEST_MAIN(TestRecordingHUDDesktop)
#include "TestRecordingHUDDesktop.moc"
