// A race planted on purpose between two worker threads, started and driven the way the controller
// starts and drives its workers: each worker lives in a QThread of its own and runs only from
// queued slots. The writer stores a plain int that the reader loads, with nothing ordering the
// two. ThreadSanitizer must report it under tests/tsan.supp; a suppression line that hides races
// in our own code (any frame in libQt5Core matches, as every slot is called from there) silences
// it, and this test fails on that.
//
// Between two slots each thread takes Qt's and glib's locks, which can order a write before the
// next read; in about one run of thirty they did so for every tick and nothing was reported. So
// within a tick the two meet by relaxed atomics, which order nothing for the sanitizer: the
// reader loads only after the writer has stored, and the writer leaves its slot only after the
// reader has loaded, so no lock lies between the two accesses in any run.

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>

namespace {

constexpr int kTicks = 20;

struct Shared
{
    int value = 0;  // deliberately unguarded
    std::atomic<int> stored{0};
    std::atomic<int> loaded{0};
};

void waitFor(const std::atomic<int> &flag, int tick)
{
    while (flag.load(std::memory_order_relaxed) < tick)
        QThread::yieldCurrentThread();
}

class Writer : public QObject
{
    Q_OBJECT

public:
    explicit Writer(Shared *shared) : mShared(shared) {}

    void receiveTick(int tick)
    {
        mShared->value = tick;
        mShared->stored.store(tick, std::memory_order_relaxed);
        waitFor(mShared->loaded, tick);
    }

private:
    Shared *mShared;
};

class Reader : public QObject
{
    Q_OBJECT

public:
    explicit Reader(Shared *shared) : mShared(shared) {}

    void receiveTick(int tick)
    {
        waitFor(mShared->stored, tick);
        mSum += mShared->value;
        mShared->loaded.store(tick, std::memory_order_relaxed);
        if (tick == kTicks)
            emit lastTickRead(mSum);
    }

signals:
    void lastTickRead(long sum);

private:
    Shared *mShared;
    long mSum = 0;
};

class Ticker : public QObject
{
    Q_OBJECT

signals:
    void tick(int tick);
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Shared shared;
    QThread writerThread;
    QThread readerThread;
    auto *writer = new Writer(&shared);
    auto *reader = new Reader(&shared);
    writer->moveToThread(&writerThread);
    reader->moveToThread(&readerThread);
    QObject::connect(&writerThread, &QThread::finished, writer, &QObject::deleteLater);
    QObject::connect(&readerThread, &QThread::finished, reader, &QObject::deleteLater);

    Ticker ticker;
    QObject::connect(&ticker, &Ticker::tick, writer, &Writer::receiveTick);
    QObject::connect(&ticker, &Ticker::tick, reader, &Reader::receiveTick);
    QObject::connect(reader, &Reader::lastTickRead, &app, [&app](long) { app.quit(); });

    writerThread.start();
    readerThread.start();
    for (int tick = 1; tick <= kTicks; ++tick)
        emit ticker.tick(tick);
    const int result = app.exec();
    writerThread.quit();
    readerThread.quit();
    writerThread.wait();
    readerThread.wait();
    return result;
}

#include "tsan_plantedrace.moc"
