// The worker count for a transcription: the rule on described machines, and what is read from
// this one.
#include "speech/DecodeThreads.h"

#include <QTest>

#include <sched.h>

using DecodeThreads::Processors;

// Registers Processors with Qt's metatype system, which QTest::addColumn needs before choose_data
// can use it as a column type.
Q_DECLARE_METATYPE(Processors)

class TestDecodeThreads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choose_data()
    {
        // Each row describes a machine as processors allowed to this process, physical cores, a
        // CPU quota (0 in the rows without one) and other runnable programs; `threads` is what
        // choose must return for it.
        QTest::addColumn<Processors>("processors");
        QTest::addColumn<int>("threads");
        QTest::newRow("quiet, 8 cores") << Processors{8, 8, 0, 0} << 8;
        QTest::newRow("quiet, 16 cores: at most 8") << Processors{16, 16, 0, 0} << 8;
        QTest::newRow("quiet, 4 cores with 2 threads each") << Processors{8, 4, 0, 0} << 4;
        QTest::newRow("quiet, one core") << Processors{1, 1, 0, 0} << 1;
        QTest::newRow("2 cores of 8 allowed") << Processors{2, 2, 0, 0} << 2;
        // Busy programs take cores away but not down to zero: on 8 cores, 3 busy gives 5, 7 or 8
        // busy give 4, and 16 or 40 busy give 2.
        QTest::newRow("3 busy programs on 8 cores") << Processors{8, 8, 0, 3} << 5;
        QTest::newRow("7 busy programs on 8 cores") << Processors{8, 8, 0, 7} << 4;
        QTest::newRow("8 busy programs on 8 cores") << Processors{8, 8, 0, 8} << 4;
        QTest::newRow("16 busy programs on 8 cores") << Processors{8, 8, 0, 16} << 2;
        QTest::newRow("more busy than cores") << Processors{8, 8, 0, 40} << 2;
        // A fractional quota rounds down, 2.5 to 2, yet 0.3 still gets 1 worker, so the result
        // never drops below one.
        QTest::newRow("quota of 2.5 processors") << Processors{8, 8, 2.5, 0} << 2;
        QTest::newRow("quota below one processor") << Processors{8, 8, 0.3, 0} << 1;
        QTest::newRow("quota and a busy program") << Processors{8, 8, 4, 1} << 3;
        QTest::newRow("busy programs on one allowed core") << Processors{1, 1, 0, 3} << 1;
    }

    void choose()
    {
        QFETCH(Processors, processors);
        QFETCH(int, threads);
        QCOMPARE(DecodeThreads::choose(processors), threads);
    }

    // What is read follows the affinity mask this process is given.
    void observeFollowsTheAffinityMask()
    {
        // The mask is saved so each pass can restore it right after observe and before any check,
        // because a failing QCOMPARE returns at once and would otherwise leave the process
        // narrowed.
        cpu_set_t original;
        QCOMPARE(sched_getaffinity(0, sizeof original, &original), 0);
        const int all = CPU_COUNT(&original);
        for (int processors : {1, 2, all}) {
            cpu_set_t fewer;
            CPU_ZERO(&fewer);
            // Takes the first `processors` CPUs that the original mask allows; on a machine with
            // fewer CPUs the loop stops early, which is why the allowed count is compared with
            // std::min.
            for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
                if (CPU_ISSET(cpu, &original)) {
                    CPU_SET(cpu, &fewer);
                    ++taken;
                }
            QCOMPARE(sched_setaffinity(0, sizeof fewer, &fewer), 0);
            const Processors seen = DecodeThreads::observe();
            QCOMPARE(sched_setaffinity(0, sizeof original, &original), 0);
            QCOMPARE(seen.allowed, std::min(processors, all));
            // Only bounds are checked, since this machine's physical cores and load are not known
            // in advance.
            QVERIFY(seen.physical >= 1 && seen.physical <= seen.allowed);
            QVERIFY(seen.othersRunnable >= 0);
            const int threads = DecodeThreads::choose(seen);
            QVERIFY(threads >= 1 && threads <= seen.allowed);
        }
    }
};

QTEST_GUILESS_MAIN(TestDecodeThreads)
#include "TestDecodeThreads.moc"
