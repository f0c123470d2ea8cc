// The share of one event-loop pass the kits' results may take, the turns in which the work beyond
// it is served in the passes after, and the controllers that keep their results for those turns.

#include "framebacklog.h"
#include "logcapture.h"
#include "loopbacksocket.h"
#include "messagebuilder.h"
#include "metatypes.h"
#include "passbudget.h"
#include "payloadbuilder.h"
#include "tcppeer.h"
#include "tembraevk.h"
#include "tembraevksocket.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <numeric>
#include <vector>

using namespace libtembraqt5;
using namespace tembratest;

namespace {
const char *const kResultDropLine = "[ThermogramProcessor] The controller is behind, results dropped:";

// A frame whose header's first word, the kit's frame counter, is counter.
QByteArray frameNumbered(quint16 counter)
{
    return MessageBuilder::message("GFRA", uniformFramePayload(10240, 2981, 30315, counter),
                                   MessageBuilder::Checksum::PLACEHOLDER);
}
} // namespace

class TestPassBudget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTembraMetaTypes(); }

    // Within one pass: work while less than the budget has gone since its first call; once
    // spent, spent until the pass ends, even if the clock were to go back.
    void budgetWithinOnePass_data()
    {
        QTest::addColumn<QList<qint64>>("times"); // the clock at each call, the first starts the pass
        QTest::addColumn<QList<bool>>("may");
        QTest::newRow("first call") << QList<qint64>{500} << QList<bool>{true};
        QTest::newRow("just under") << QList<qint64>{500, 539} << QList<bool>{true, true};
        QTest::newRow("at the budget") << QList<qint64>{500, 520, 540} << QList<bool>{true, true, false};
        QTest::newRow("stays spent") << QList<qint64>{500, 600, 510} << QList<bool>{true, false, false};
        QTest::newRow("long first piece") << QList<qint64>{500, 5000} << QList<bool>{true, false};
    }
    void budgetWithinOnePass()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<bool>, may);
        qint64 now = 0;
        PassBudget budget([&now] { return now; }, 40);
        for (int i = 0; i < times.size(); ++i) {
            now = times[i];
            QCOMPARE(budget.mayWork(), may[i]);
            QCOMPARE(budget.isSpent(), !may[i]);
        }
        QCoreApplication::sendPostedEvents();
    }

    // A pass ends when the events posted before its end marker are delivered: the next call
    // starts a new one with a full budget; events posted during a pass do not end it.
    void passEndsWithTheEventLoopsPass()
    {
        qint64 now = 1000;
        PassBudget budget([&now] { return now; }, 40);
        QVERIFY(budget.mayWork());
        now = 1100;
        QVERIFY(!budget.mayWork());
        int delivered = 0;
        QObject receiver;
        // Posted during the pass: delivered in the same loop pass as its end.
        QMetaObject::invokeMethod(
            &receiver,
            [&] {
                ++delivered;
                QVERIFY(budget.isSpent());
            },
            Qt::QueuedConnection);
        QVERIFY(!budget.mayWork());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(delivered, 1);
        QVERIFY(budget.mayWork()); // a new pass, started at 1100
        now = 1139;
        QVERIFY(budget.mayWork());
        now = 1140;
        QVERIFY(!budget.mayWork());
        QCoreApplication::sendPostedEvents();
        // Nothing asked for since: the next call starts a pass of its own.
        QCoreApplication::sendPostedEvents();
        now = 99999;
        QVERIFY(budget.mayWork());
        QCoreApplication::sendPostedEvents();
    }

    // The thread's budget is the same object for every caller of that thread, another one in
    // another thread.
    void oneBudgetPerThread()
    {
        PassBudget *here = &PassBudget::ofThisThread();
        QCOMPARE(&PassBudget::ofThisThread(), here);
        // Atomic: ThreadSanitizer does not see the end of the thread that wait() orders.
        std::atomic<PassBudget *> there{nullptr};
        QThread *thread = QThread::create([&there] { there = &PassBudget::ofThisThread(); });
        thread->start();
        QVERIFY(thread->wait(30000));
        delete thread;
        QVERIFY(there != nullptr);
        QVERIFY(there != here);
    }

    // Work asked for while others wait goes behind them, and those waiting are served in turn, one
    // step each, within each pass's budget; a forgotten owner's turn never runs.
    void waitingWorkTakesTurns_data()
    {
        QTest::addColumn<bool>("forgetB"); // b is forgotten after the first pass it waits for
        QTest::addColumn<QStringList>("passes"); // the steps done in each pass
        QTest::newRow("all served") << false << QStringList{"a", "abc", "abc", "ab"};
        QTest::newRow("b forgotten") << true << QStringList{"a", "abc", "aca"};
    }
    void waitingWorkTakesTurns()
    {
        QFETCH(bool, forgetB);
        QFETCH(QStringList, passes);
        qint64 now = 0;
        PassBudget budget([&now] { return now += 15; }, 40); // three steps per pass
        QString steps;
        const auto work = [&steps](QChar name, int count) {
            auto left = std::make_shared<int>(count);
            return [&steps, name, left] {
                steps += name;
                return --*left > 0;
            };
        };
        QObject a, b, c;
        budget.serve(&a, work('a', 4)); // nothing waits: its first step at once
        budget.serve(&b, work('b', 3)); // a waits: b and c go behind it
        budget.serve(&c, work('c', 2));
        QStringList done{steps};
        for (int pass = 1; pass < 6; ++pass) {
            steps.clear();
            QCoreApplication::sendPostedEvents();
            done << steps;
            if (forgetB && pass == 1)
                budget.forget(&b);
        }
        while (done.last().isEmpty())
            done.removeLast();
        QCOMPARE(done, passes);
        // Nothing waits any more: work asked for now is done at once again.
        steps.clear();
        budget.serve(&c, work('c', 1));
        QCOMPARE(steps, QString("c"));
        QCoreApplication::sendPostedEvents();
    }

    // A controller whose budget lets three results through per pass (each look at the clock
    // costs 15 ms of a 40 ms budget): a burst that waited is handled three per pass, every
    // result in the kit's order, none lost, the newest shown; the one over the count is dropped
    // and logged as before. A single result afterwards is handled in the pass it arrives in.
    void controllerKeepsWhatThePassCannotTake()
    {
        qint64 now = 0;
        PassBudget budget([&now] { return now += 15; }, 40);
        TcpPeer kit;
        TembraEvk evk(1, {}, nullptr, &budget);
        evk.setDnnDenoiseEnabled(false);
        QList<int> order; // frame counters, negative when shown
        connect(&evk, &TembraEvk::newResultReady, this,
                [&order](const ThermogramProcessorResult &r) { order << int(r.thermogram.header.at(0)); });
        connect(&evk, &TembraEvk::newResultToShow, this,
                [&order](const ThermogramProcessorResult &r) { order << -int(r.thermogram.header.at(0)); });
        QVERIFY(evk.connectDevice(loopbackSocket(kit.port(), true)));
        QVERIFY(kit.accept());
        evk.toggleGettingContinuous();
        kit.send(frameNumbered(1));
        QTRY_COMPARE_WITH_TIMEOUT(order, (QList<int>{1, -1}), 30000);

        LogCapture log;
        constexpr int kBurst = FrameBacklog::kMaxWaitingResults;
        QByteArray burst;
        for (int i = 0; i <= kBurst; ++i)
            burst += frameNumbered(quint16(100 + i));
        kit.send(burst);
        // Busy, taking no results, until the processor has done every frame.
        QDeadlineTimer deadline(120000);
        while (log.count(kResultDropLine) == 0 && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(log.count(kResultDropLine), 1);
        order.clear();
        const auto recorded = [&order] {
            return int(std::count_if(order.begin(), order.end(), [](int c) { return c > 0; }));
        };
        int passes = 0;
        while (recorded() < kBurst && passes < 2 * kBurst) {
            QCoreApplication::sendPostedEvents();
            ++passes;
            QVERIFY2(recorded() == std::min(kBurst, 3 * passes), qPrintable(QString::number(recorded())));
        }
        QCOMPARE(passes, kBurst / 3);
        QList<int> counters;
        for (int c : order) {
            if (c > 0)
                counters << c;
        }
        QList<int> expected;
        for (int i = 0; i < kBurst; ++i)
            expected << 100 + i;
        QCOMPARE(counters, expected);
        QCOMPARE(order.last(), -(100 + kBurst - 1)); // the newest is shown, after it is recorded
        QCOMPARE(log.count(kResultDropLine), 1);

        order.clear();
        kit.send(frameNumbered(7));
        QTRY_COMPARE_WITH_TIMEOUT(order, (QList<int>{7, -7}), 30000);
        evk.disconnectDevice();
    }

    // Kits behind at once share the passes: from the pass after their bursts arrive on, the kits
    // waiting are served in turn, one result each, so each pass handles a result of every kit
    // still waiting and no kit is served twice while another waits. Each kit's results are all
    // recorded, in its order, its newest shown; the one over the count is dropped and logged.
    void kitsBehindTakeTurns()
    {
        constexpr int kKits = 3;
        constexpr int kPerPass = 3;
        qint64 now = 0;
        PassBudget budget([&now] { return now += 15; }, 40);
        std::vector<std::unique_ptr<TembraEvk>> evks;
        std::vector<std::unique_ptr<TcpPeer>> kits;
        QList<QPair<int, int>> handled; // (kit, frame counter), the counter negative when shown
        for (int k = 0; k < kKits; ++k) {
            evks.push_back(std::make_unique<TembraEvk>(1, TembraEvk::MillisecondClock(), nullptr, &budget));
            TembraEvk *evk = evks.back().get();
            evk->setDnnDenoiseEnabled(false);
            connect(evk, &TembraEvk::newResultReady, this, [&handled, k](const ThermogramProcessorResult &r) {
                handled << qMakePair(k, int(r.thermogram.header.at(0)));
            });
            connect(evk, &TembraEvk::newResultToShow, this, [&handled, k](const ThermogramProcessorResult &r) {
                handled << qMakePair(k, -int(r.thermogram.header.at(0)));
            });
            kits.push_back(std::make_unique<TcpPeer>());
            QVERIFY(evk->connectDevice(loopbackSocket(kits.back()->port(), true)));
            QVERIFY(kits.back()->accept());
            evk->toggleGettingContinuous();
            kits.back()->send(frameNumbered(1));
            QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 2, 30000);
            handled.clear();
        }

        LogCapture log;
        constexpr int kBurst = FrameBacklog::kMaxWaitingResults;
        QByteArray burst;
        for (int i = 0; i <= kBurst; ++i)
            burst += frameNumbered(quint16(100 + i));
        for (auto &kit : kits)
            kit->send(burst);
        QDeadlineTimer deadline(120000);
        while (log.count(kResultDropLine) < kKits && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(log.count(kResultDropLine), kKits);

        QVector<int> left(kKits, kBurst); // results each kit has waiting
        int passes = 0;
        int previous = -1; // the kit served last, from the second pass on
        while (std::accumulate(left.begin(), left.end(), 0) > 0 && passes < 2 * kKits * kBurst) {
            const int waiting = std::accumulate(left.begin(), left.end(), 0);
            const int from = handled.size();
            QCoreApplication::sendPostedEvents();
            QList<int> served; // the kits whose results this pass recorded, in order
            for (int i = from; i < handled.size(); ++i) {
                if (handled[i].second > 0)
                    served << handled[i].first;
            }
            QCOMPARE(served.size(), std::min(kPerPass, waiting));
            const QString where = QString("pass %1").arg(passes);
            for (int k = 0; k < kKits && passes > 0; ++k) // the first takes the results as they came
                QVERIFY2(left[k] == 0 || served.contains(k), qPrintable(where));
            for (int kit : served) {
                bool othersWaiting = false;
                for (int k = 0; k < kKits; ++k)
                    othersWaiting = othersWaiting || (k != kit && left[k] > 0);
                QVERIFY2(passes == 0 || kit != previous || !othersWaiting, qPrintable(where));
                previous = passes > 0 ? kit : -1;
                --left[kit];
            }
            ++passes;
        }
        QCOMPARE(passes, kKits * kBurst / kPerPass);
        for (int k = 0; k < kKits; ++k) {
            QList<int> counters;
            int lastOfKit = 0;
            for (const auto &h : handled) {
                if (h.first != k)
                    continue;
                if (h.second > 0)
                    counters << h.second;
                lastOfKit = h.second;
            }
            QList<int> expected;
            for (int i = 0; i < kBurst; ++i)
                expected << 100 + i;
            QCOMPARE(counters, expected);
            QCOMPARE(lastOfKit, -(100 + kBurst - 1)); // the newest is shown, after it is recorded
        }
        QCOMPARE(log.count(kResultDropLine), kKits);
        for (auto &evk : evks)
            evk->disconnectDevice();
    }

    // A controller destroyed while its results wait for their turn: the turn goes with it (a
    // sanitizer build sees any call into it), and the passes after serve the others.
    void destroyedControllersTurnNeverRuns()
    {
        qint64 now = 0;
        PassBudget budget([&now] { return now += 15; }, 40);
        TcpPeer kit;
        auto evk = std::make_unique<TembraEvk>(1, TembraEvk::MillisecondClock(), nullptr, &budget);
        evk->setDnnDenoiseEnabled(false);
        int results = 0;
        connect(evk.get(), &TembraEvk::newResultReady, this, [&results] { ++results; });
        QVERIFY(evk->connectDevice(loopbackSocket(kit.port(), true)));
        QVERIFY(kit.accept());
        evk->toggleGettingContinuous();
        LogCapture log;
        QByteArray burst;
        for (int i = 0; i <= FrameBacklog::kMaxWaitingResults; ++i)
            burst += frameNumbered(quint16(i));
        kit.send(burst);
        QDeadlineTimer deadline(120000);
        while (log.count(kResultDropLine) == 0 && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(log.count(kResultDropLine), 1);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(results, 3);
        evk.reset();
        QString served;
        QObject other;
        budget.serve(&other, [&served] {
            served += 'o';
            return served.size() < 2;
        });
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(results, 3);
        QCOMPARE(served, QString("oo"));
    }

    // Results kept for a later pass belong to the connection: a disconnection forgets them and a
    // new connection starts with none.
    void disconnectionForgetsTheResultsKept()
    {
        qint64 now = 0;
        PassBudget budget([&now] { return now += 15; }, 40);
        TcpPeer kit;
        TembraEvk evk(1, {}, nullptr, &budget);
        evk.setDnnDenoiseEnabled(false);
        QList<int> results;
        connect(&evk, &TembraEvk::newResultReady, this,
                [&results](const ThermogramProcessorResult &r) { results << int(r.thermogram.header.at(0)); });
        const auto connectKit = [&] {
            if (!evk.connectDevice(loopbackSocket(kit.port(), true)) || !kit.accept())
                return false;
            evk.toggleGettingContinuous();
            return true;
        };
        QVERIFY(connectKit());
        LogCapture log;
        QByteArray burst;
        for (int i = 0; i <= FrameBacklog::kMaxWaitingResults; ++i)
            burst += frameNumbered(quint16(i));
        kit.send(burst);
        QDeadlineTimer deadline(120000);
        while (log.count(kResultDropLine) == 0 && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(log.count(kResultDropLine), 1);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(results, (QList<int>{0, 1, 2}));
        evk.disconnectDevice();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(results, (QList<int>{0, 1, 2}));
        QCOMPARE(log.count("Result after disconnection dropped"), 0);

        results.clear();
        QVERIFY(connectKit());
        kit.send(frameNumbered(500));
        QTRY_COMPARE_WITH_TIMEOUT(results, QList<int>{500}, 30000);
        QTest::qWait(50);
        QCOMPARE(results, QList<int>{500});
        evk.disconnectDevice();
    }
};

QTEST_GUILESS_MAIN(TestPassBudget)
#include "tst_passbudget.moc"
