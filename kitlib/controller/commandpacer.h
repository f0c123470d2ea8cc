#pragma once

#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <QTimer>

namespace libtembraqt5 {

// Hands the kit one queued frame per tick, and the next one only once the kit has replied to the
// last (or after a few ticks without a reply, so a lost reply cannot stall the queue). Its own
// timer ticks every kIntervalMs; tick() runs one step by hand.
class CommandPacer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 500;
    // Ticks a sent frame waits for its reply before the queue goes on anyway.
    static constexpr int kTicksWithoutReply = 4;

    explicit CommandPacer(QObject *parent = nullptr);

    // Without a kit a frame would reach no one and its missing reply would hold the first frame
    // of the next connection: an inactive pacer keeps its queue and sends nothing.
    void setActive(bool active) { mActive = active; }
    bool isActive() const { return mActive; }
    // Whether the next tick may send: the last frame was answered, or waited for long enough.
    bool isReadyToSend() const { return mIsReadyToSend; }

    void enqueue(const QByteArray &frame) { mQueue.enqueue(frame); }
    // A reply arrived: the next tick may send.
    void acknowledge() { mIsReadyToSend = true; }
    // Drops what is queued and waits for no reply.
    void clear();
    // One pacing step, as the timer runs it.
    void tick();

    // The frames still waiting, first to go first; a waiting frame can be replaced or removed.
    const QQueue<QByteArray> &pending() const { return mQueue; }
    void replace(int index, const QByteArray &frame) { mQueue[index] = frame; }
    void remove(int first, int end) { mQueue.erase(mQueue.begin() + first, mQueue.begin() + end); }

signals:
    // The frame this tick sends.
    void frameReady(QByteArray frame);

private:
    QTimer mTimer;
    QQueue<QByteArray> mQueue;
    bool mActive = false;
    bool mIsReadyToSend = true;
    int mTicksWithoutReply = kTicksWithoutReply;
};

} // namespace libtembraqt5
