// The bounded hand-over of frames from the parser to a processor that cannot keep up, and of
// results from the processor to a controller that cannot keep up.

#include "displayimage.h"
#include "dnndenoiser.h"
#include "evksimfixture.h"
#include "framebacklog.h"
#include "logcapture.h"
#include "messagebuilder.h"
#include "metatypes.h"
#include "passbudget.h"
#include "payloadbuilder.h"
#include "serialprocessor.h"
#include "tcppeer.h"
#include "thermogramprocessor.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace libtembraqt5;
using namespace tembratest;

namespace {
const char *const kDropLine = "[SerialProcessor] The processor is behind, frames dropped:";
const char *const kResultDropLine = "[ThermogramProcessor] The controller is behind, results dropped:";

// One 80 x 62 frame as the kit sends it, every pixel alike, its header's frame counter as given.
QByteArray kitFrame(quint16 counter = 1)
{
    return MessageBuilder::message("GFRA", uniformFramePayload(10240, 2981, 30315, counter),
                                   MessageBuilder::Checksum::PLACEHOLDER);
}

// A real parser and processor, each in a thread of its own as the controller runs them, the
// processor already streaming. Threads start once the test has wired its receivers.
struct ParserAndProcessor
{
    explicit ParserAndProcessor(const ThermogramProcessorConfig &config)
        : parser(new SerialProcessor)
        , processor(new ThermogramProcessor(config))
    {
        processor->handleTembraEvkStateChanged(GETTING_CONTINUOUS);
        parser->moveToThread(&parserThread);
        processor->moveToThread(&processorThread);
        QObject::connect(&parserThread, &QThread::finished, parser, &QObject::deleteLater);
        QObject::connect(&processorThread, &QThread::finished, processor, &QObject::deleteLater);
        QObject::connect(parser, &SerialProcessor::newThermogramReady, processor,
                         &ThermogramProcessor::processNewThermogram);
    }
    ~ParserAndProcessor() { stop(); }
    void start()
    {
        parserThread.start();
        processorThread.start();
    }
    void stop()
    {
        processorThread.quit();
        parserThread.quit();
        processorThread.wait();
        parserThread.wait();
    }
    void feed(const QByteArray &bytes)
    {
        SerialProcessor *const target = parser;
        QMetaObject::invokeMethod(target, [target, bytes] { target->processNewDataPacket(bytes); });
    }

    QThread parserThread;
    QThread processorThread;
    SerialProcessor *const parser;
    ThermogramProcessor *const processor;
};
}

class TestFrameBacklog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerTembraMetaTypes();
    }

    // Frames go on up to the limit; each one finished lets one more through.
    void limitAndRelease()
    {
        qint64 now = 0;
        FrameBacklog backlog([&now] { return now; });
        for (int i = 0; i < FrameBacklog::kMaxWaitingFrames; ++i)
            QVERIFY(backlog.tryHandOn());
        QVERIFY(!backlog.tryHandOn());
        QVERIFY(!backlog.tryHandOn());
        QCOMPARE(backlog.waiting(), FrameBacklog::kMaxWaitingFrames);
        backlog.release();
        QVERIFY(backlog.tryHandOn());
        QVERIFY(!backlog.tryHandOn());
        QCOMPARE(backlog.dropped(), quint64(3));
        QCOMPARE(backlog.peakWaiting(), FrameBacklog::kMaxWaitingFrames);
    }

    // One line per second at most, each with the frames dropped since the line before.
    void dropsAreLoggedOncePerSecond()
    {
        qint64 now = 5000;
        FrameBacklog backlog([&now] { return now; });
        for (int i = 0; i < FrameBacklog::kMaxWaitingFrames; ++i)
            backlog.tryHandOn();
        LogCapture log;
        backlog.tryHandOn();
        QCOMPARE(log.count(kDropLine), 1);
        QVERIFY(log.lines().last().endsWith(QLatin1String(" 1")));
        for (int i = 0; i < 25; ++i) {
            now += 30;
            backlog.tryHandOn();
        }
        QCOMPARE(log.count(kDropLine), 1); // 750 ms later
        now = 6000;
        backlog.tryHandOn();
        QCOMPARE(log.count(kDropLine), 2);
        QVERIFY(log.lines().last().endsWith(QLatin1String(" 26")));
        // Drops that stop are still reported, with the next frame that goes on a second later.
        now = 6100;
        backlog.tryHandOn();
        backlog.release();
        now = 7000;
        QVERIFY(backlog.tryHandOn());
        QCOMPARE(log.count(kDropLine), 3);
        QVERIFY(log.lines().last().endsWith(QLatin1String(" 1")));
        now = 9000;
        backlog.release();
        QVERIFY(backlog.tryHandOn());
        QCOMPARE(log.count(kDropLine), 3);
    }

    // With an age limit, an item taken off after waiting longer than the limit is late when a
    // newer one waits behind it; the newest never is. Late items are no drops.
    void lateItemsGiveWayToNewerOnes()
    {
        qint64 now = 10000;
        constexpr qint64 kAge = FrameBacklog::kMaxResultAgeMs;
        FrameBacklog backlog(FrameBacklog::kMaxWaitingResults, kResultDropLine, [&now] { return now; }, kAge);
        LogCapture log;
        for (int i = 0; i < 4; ++i, now += 10)
            QVERIFY(backlog.tryHandOn()); // at 10000, 10010, 10020, 10030
        now = 10000 + kAge;
        QVERIFY(backlog.releaseFresh()); // exactly at the limit
        now = 10011 + kAge;
        QVERIFY(!backlog.releaseFresh()); // one past, and newer ones wait
        now = 20000;
        QVERIFY(!backlog.releaseFresh());
        QVERIFY(backlog.releaseFresh()); // the newest
        QCOMPARE(backlog.waiting(), 0);
        QCOMPARE(backlog.dropped(), quint64(0));
        QCOMPARE(log.count(kResultDropLine), 0);
        // The count still bounds what waits, and release() takes an item off as well.
        for (int i = 0; i < FrameBacklog::kMaxWaitingResults; ++i)
            QVERIFY(backlog.tryHandOn());
        QVERIFY(!backlog.tryHandOn());
        QCOMPARE(backlog.dropped(), quint64(1));
        QCOMPARE(log.count(kResultDropLine), 1);
        now += kAge + 1;
        backlog.release();
        for (int i = 2; i < FrameBacklog::kMaxWaitingResults; ++i)
            QVERIFY(!backlog.releaseFresh());
        QVERIFY(backlog.releaseFresh());
        QCOMPARE(backlog.waiting(), 0);

        // Without an age limit nothing is late.
        FrameBacklog frames([&now] { return now; });
        QVERIFY(frames.tryHandOn());
        QVERIFY(frames.tryHandOn());
        now += 100000;
        QVERIFY(frames.releaseFresh());
        QVERIFY(frames.releaseFresh());
    }

    // A real parser and a processor with the denoiser, fed far faster than the processor works:
    // the frames waiting stay within the limit, results keep coming, the rest is counted.
    void fastKitSlowProcessor()
    {
        if (!DnnDenoiser::cpuSupportsAvx2())
            QSKIP("the denoiser needs AVX2 on this machine");
        ThermogramProcessorConfig config;
        config.dnnDenoise = true;
        QAtomicInt results = 0; // outlives the chain's threads
        ParserAndProcessor chain(config);
        const auto backlog = std::make_shared<FrameBacklog>();
        chain.parser->setFrameBacklog(backlog);
        chain.processor->setFrameBacklog(backlog);
        connect(chain.processor, &ThermogramProcessor::resultReady, chain.processor, [&results] { results.ref(); },
                Qt::DirectConnection);
        chain.start();

        LogCapture log;
        const QByteArray frame = kitFrame();
        constexpr int kFrames = 600;
        // The processor is held until the parser has handed on every frame, so it is the slower
        // one however fast this machine runs either thread.
        QSemaphore gate;
        QMetaObject::invokeMethod(chain.processor, [&gate] { gate.acquire(); });
        for (int i = 0; i < kFrames; ++i)
            chain.feed(frame);
        QMetaObject::invokeMethod(chain.parser, [&gate] { gate.release(); });
        QTRY_VERIFY_WITH_TIMEOUT(quint64(results.loadAcquire()) + backlog->dropped() >= quint64(kFrames), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(backlog->waiting(), 0, 30000);
        chain.stop();
        QCOMPARE(quint64(results.loadAcquire()) + backlog->dropped(), quint64(kFrames));

        QVERIFY(backlog->peakWaiting() <= FrameBacklog::kMaxWaitingFrames);
        QVERIFY(backlog->dropped() > 0);
        QVERIFY(results.loadAcquire() >= FrameBacklog::kMaxWaitingFrames);
        QCOMPARE(backlog->waiting(), 0);
        QVERIFY(log.count(kDropLine) >= 1);
    }

    // A receiver that takes no results for a while finds at most the limit waiting, the newest
    // dropped and counted; once it takes them, results flow again.
    void resultsWaitingForABusyReceiver()
    {
        int received = 0;
        QObject receiver; // this thread's, which stays busy below
        QAtomicInt emitted = 0;
        ParserAndProcessor chain{ThermogramProcessorConfig()};
        // A clock that stands still: one log line however long the drops take.
        const auto results = std::make_shared<FrameBacklog>(FrameBacklog::kMaxWaitingResults, kResultDropLine,
                                                            [] { return qint64(0); });
        chain.processor->setResultBacklog(results);
        connect(chain.processor, &ThermogramProcessor::resultReady, chain.processor, [&emitted] { emitted.ref(); },
                Qt::DirectConnection);
        connect(chain.processor, &ThermogramProcessor::resultReady, &receiver, [&] {
            results->release();
            ++received;
        });
        chain.start();

        LogCapture log;
        const QByteArray frame = kitFrame();
        constexpr int kFrames = 100;
        for (int i = 0; i < kFrames; ++i)
            chain.feed(frame);
        // Busy without handling events until the processor has done every frame.
        QDeadlineTimer deadline(120000);
        while (quint64(emitted.loadAcquire()) + results->dropped() < quint64(kFrames) && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(emitted.loadAcquire(), FrameBacklog::kMaxWaitingResults);
        QCOMPARE(results->dropped(), quint64(kFrames - FrameBacklog::kMaxWaitingResults));
        QCOMPARE(results->waiting(), FrameBacklog::kMaxWaitingResults);
        QCOMPARE(log.count(kResultDropLine), 1);

        QTRY_COMPARE_WITH_TIMEOUT(received, FrameBacklog::kMaxWaitingResults, 30000);
        QCOMPARE(results->waiting(), 0);
        chain.feed(frame);
        QTRY_COMPARE_WITH_TIMEOUT(received, FrameBacklog::kMaxWaitingResults + 1, 30000);
        chain.stop();
    }

    // Results that waited past the age limit with newer ones behind them are passed on to be
    // recorded but not to be shown; the newest of them is shown. The one over the count is
    // dropped and logged as before.
    void controllerShowsOnlyTheNewestOfLateResults()
    {
        TcpPeer kit;
        const QByteArray frame = kitFrame();
        // A pass budget that never runs out: every waiting result is taken in the one pass below.
        PassBudget unlimited([] { return qint64(0); });
        // The controller's clock, which tells how long ago the kit last showed a result.
        qint64 now = 0;
        TembraEvk evk(1, [&now] { return now; }, nullptr, &unlimited);
        evk.setDnnDenoiseEnabled(false);
        QSignalSpy results(&evk, &TembraEvk::newResultReady);
        QSignalSpy shown(&evk, &TembraEvk::newResultToShow);
        QVERIFY(evk.connectDevice(loopbackSocket(kit.port(), true)));
        QVERIFY(kit.accept());
        evk.toggleGettingContinuous();
        kit.send(frame);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 30000);
        QCOMPARE(results.count(), 1);

        LogCapture log;
        // As many frames as results may wait, and one more, whose drop the line tells; busy,
        // taking no results, until the processor has done every frame, then older than the limit.
        const auto lateBurst = [&](int drops) {
            QByteArray burst;
            for (int i = 0; i <= FrameBacklog::kMaxWaitingResults; ++i)
                burst += frame;
            kit.send(burst);
            QDeadlineTimer deadline(120000);
            while (log.count(kResultDropLine) < drops && !deadline.hasExpired())
                QThread::msleep(5);
            QCOMPARE(log.count(kResultDropLine), drops);
            QThread::msleep(FrameBacklog::kMaxResultAgeMs + 50);
            QCoreApplication::sendPostedEvents();
        };
        lateBurst(1);
        QCOMPARE(results.count(), 1 + FrameBacklog::kMaxWaitingResults);
        QCOMPARE(shown.count(), 2);

        // Taken in time, every result is shown again.
        kit.send(frame);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 3, 30000);
        QCOMPARE(results.count(), 2 + FrameBacklog::kMaxWaitingResults);

        // Late again, but the kit has shown nothing for as long as a result may wait: the first
        // late one shows too, so that a lasting overload leaves no picture standing still.
        now += FrameBacklog::kMaxResultAgeMs;
        QThread::msleep(FrameBacklog::kDropLogIntervalMs); // the drop line comes at most once a second
        lateBurst(2);
        QCOMPARE(results.count(), 2 + 2 * FrameBacklog::kMaxWaitingResults);
        QCOMPARE(shown.count(), 5);
        evk.disconnectDevice();
    }

    // The controller bounds every connection: a burst from the kit is cut, streaming goes on.
    // The burst comes in one write, so that the parser has all of it at once however the threads
    // are scheduled (a simulated kit drops what its link does not take in time). The largest
    // enlargement keeps the processor far the slower end in every build; the denoiser did not
    // under ThreadSanitizer, which slows the parser and not the network's library. How many of
    // the burst's frames and results get through depends on which thread runs first, so only
    // what holds for any order is checked.
    void controllerBoundsTheBurst()
    {
        TcpPeer kit;
        TembraEvk evk(static_cast<int>(kMaxWindowMultiplier));
        evk.setDnnDenoiseEnabled(false);
        QList<int> counters; // the frame counter of every result, in the order they come
        connect(&evk, &TembraEvk::newResultReady, this,
                [&counters](const ThermogramProcessorResult &r) { counters << int(r.thermogram.header.at(0)); });
        QVERIFY(evk.connectDevice(loopbackSocket(kit.port(), true)));
        QVERIFY(kit.accept());
        evk.toggleGettingContinuous();
        kit.send(kitFrame(1));
        QTRY_COMPARE_WITH_TIMEOUT(counters, QList<int>{1}, 30000);

        LogCapture log;
        constexpr int kBurst = 600;
        constexpr int kBurstCounter = 2;
        kit.send(kitFrame(kBurstCounter).repeated(kBurst));
        // A frame sent after the burst comes out after all of it; one sent while the burst still
        // fills the bounds may be dropped itself, so another follows until one comes through.
        // Then nothing of the burst is left on its way.
        int marker = kBurstCounter;
        bool through = false;
        const QDeadlineTimer deadline(120000);
        while (!through && !deadline.hasExpired()) {
            kit.send(kitFrame(quint16(++marker)));
            through = QTest::qWaitFor([&counters] { return counters.last() > kBurstCounter; }, 1000);
        }
        QVERIFY2(through, "no frame came through after the burst");
        QVERIFY(std::is_sorted(counters.begin(), counters.end()));
        const int burstResults = int(counters.count(kBurstCounter));
        QVERIFY2(burstResults < kBurst, qPrintable(QString::number(burstResults)));
        QVERIFY(log.count(kDropLine) >= 1);

        // The controller takes each result off its own bound: more frames than it lets wait,
        // each sent once the one before has come through, give a result each.
        for (int i = 1; i <= FrameBacklog::kMaxWaitingResults + 1; ++i) {
            const int counter = marker + i;
            kit.send(kitFrame(quint16(counter)));
            QTRY_COMPARE_WITH_TIMEOUT(counters.last(), counter, 30000);
        }
        evk.disconnectDevice();
    }
};

QTEST_GUILESS_MAIN(TestFrameBacklog)
#include "tst_framebacklog.moc"
