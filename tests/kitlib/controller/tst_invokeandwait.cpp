// A call run in another thread and waited for: it runs there, the caller goes on only after it,
// and what each side wrote is seen by the other without a lock of its own (under
// ThreadSanitizer, which this test runs in too, without a report).

#include "invokeandwait.h"

#include <QThread>
#include <QtTest>

using namespace libtembraqt5;

class TestInvokeAndWait : public QObject
{
    Q_OBJECT

private slots:
    void runsInTheContextsThreadAndWaits()
    {
        QThread worker;
        QObject context;
        context.moveToThread(&worker);
        worker.start();

        // Plain values on purpose: only the hand-off orders them.
        std::vector<int> before(1000, 1);
        std::vector<int> after;
        QThread *ranIn = nullptr;
        for (int round = 0; round < 20; ++round) {
            before.assign(1000, round);
            QVERIFY(invokeAndWait(&context, [&] {
                ranIn = QThread::currentThread();
                after = before;
                after.push_back(round);
            }));
            QCOMPARE(ranIn, &worker);
            QCOMPARE(int(after.size()), 1001);
            QCOMPARE(after.front(), round);
            QCOMPARE(after.back(), round);
        }
        worker.quit();
        worker.wait();
    }
};

QTEST_GUILESS_MAIN(TestInvokeAndWait)
#include "tst_invokeandwait.moc"
