#include "commandpacer.h"

#include <QSignalSpy>
#include <QtTest>

#include <initializer_list>

using namespace libtembraqt5;

namespace {

QList<QByteArray> framesOf(const QSignalSpy &spy)
{
    QList<QByteArray> frames;
    for (const QList<QVariant> &args : spy)
        frames << args.at(0).toByteArray();
    return frames;
}

void enqueueAll(CommandPacer &pacer, std::initializer_list<const char *> frames)
{
    for (const char *frame : frames)
        pacer.enqueue(frame);
}

} // namespace

class TestCommandPacer : public QObject
{
    Q_OBJECT

private slots:
    // Inactive, ticks send nothing and the queue waits; the first active tick sends its head.
    void inactiveKeepsTheQueue()
    {
        CommandPacer pacer;
        QSignalSpy sent(&pacer, &CommandPacer::frameReady);
        pacer.enqueue("A");
        for (int i = 0; i < 10; ++i)
            pacer.tick();
        QCOMPARE(sent.count(), 0);
        QCOMPARE(pacer.pending().size(), 1);
        pacer.setActive(true);
        pacer.tick();
        QCOMPARE(framesOf(sent), QList<QByteArray>({"A"}));
        QVERIFY(pacer.pending().isEmpty());
    }

    // One frame per tick, in order, each after the reply to the one before.
    void oneFramePerAcknowledgedTick()
    {
        CommandPacer pacer;
        pacer.setActive(true);
        QSignalSpy sent(&pacer, &CommandPacer::frameReady);
        enqueueAll(pacer, {"A", "B", "C"});
        pacer.tick();
        pacer.tick(); // no reply yet
        QCOMPARE(framesOf(sent), QList<QByteArray>({"A"}));
        QVERIFY(!pacer.isReadyToSend());
        pacer.acknowledge();
        QVERIFY(pacer.isReadyToSend());
        pacer.acknowledge(); // a second reply lets no more than one frame go
        pacer.tick();
        QCOMPARE(framesOf(sent), QList<QByteArray>({"A", "B"}));
        pacer.acknowledge();
        pacer.tick();
        QCOMPARE(framesOf(sent), QList<QByteArray>({"A", "B", "C"}));
        pacer.acknowledge();
        pacer.tick(); // nothing left
        QCOMPARE(sent.count(), 3);
    }

    // Without a reply the queue goes on after kTicksWithoutReply ticks and one more that clears it.
    void lostReplyDoesNotStall()
    {
        CommandPacer pacer;
        pacer.setActive(true);
        QSignalSpy sent(&pacer, &CommandPacer::frameReady);
        enqueueAll(pacer, {"A", "B", "C"});
        pacer.tick();
        QCOMPARE(sent.count(), 1);
        for (int i = 0; i < CommandPacer::kTicksWithoutReply + 1; ++i) {
            QVERIFY(!pacer.isReadyToSend());
            pacer.tick();
            QCOMPARE(sent.count(), 1);
        }
        QVERIFY(pacer.isReadyToSend());
        pacer.tick();
        QCOMPARE(framesOf(sent), QList<QByteArray>({"A", "B"}));
        // The wait starts again for the frame just sent.
        for (int i = 0; i < CommandPacer::kTicksWithoutReply + 1; ++i)
            pacer.tick();
        QCOMPARE(sent.count(), 2);
        pacer.tick();
        QCOMPARE(framesOf(sent), QList<QByteArray>({"A", "B", "C"}));
    }

    // Clearing drops the queue and the wait for a reply.
    void clearDropsQueueAndWait()
    {
        CommandPacer pacer;
        pacer.setActive(true);
        QSignalSpy sent(&pacer, &CommandPacer::frameReady);
        enqueueAll(pacer, {"A", "B"});
        pacer.tick();
        pacer.clear();
        QVERIFY(pacer.pending().isEmpty());
        pacer.enqueue("C");
        pacer.tick();
        QCOMPARE(framesOf(sent), QList<QByteArray>({"A", "C"}));
    }

    // Waiting frames can be replaced and removed in place.
    void editsWaitingFrames()
    {
        CommandPacer pacer;
        enqueueAll(pacer, {"A", "B", "C", "D"});
        pacer.replace(1, "b");
        pacer.remove(2, 3);
        QCOMPARE(QList<QByteArray>(pacer.pending()), QList<QByteArray>({"A", "b", "D"}));
    }

    // The pacer's own timer sends, one frame per interval.
    void timerTicks()
    {
        CommandPacer pacer;
        pacer.setActive(true);
        QSignalSpy sent(&pacer, &CommandPacer::frameReady);
        enqueueAll(pacer, {"A", "B"});
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
        pacer.acknowledge();
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 30000);
        QCOMPARE(framesOf(sent), QList<QByteArray>({"A", "B"}));
    }
};

QTEST_GUILESS_MAIN(TestCommandPacer)
#include "tst_commandpacer.moc"
