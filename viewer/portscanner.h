#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

// Probes one range of host numbers of a network for an open kit port, in a thread of its own.
class portscanner : public QObject
{
    Q_OBJECT

public:
    explicit portscanner(QObject *parent = nullptr);
    ~portscanner() override;

    void setIpPrefix(QString prefix);
    void setStartAddress(int start);
    void setPort(quint16 port);

    // Ends a probe run early and stops the thread; call from the thread that created the scanner.
    void stop();

    static constexpr int kHostCount = 17;
    static constexpr quint16 kDefaultPort = 3333;
    static constexpr int kTimeoutMs = 500;

public slots:
    // One run over the prefix, start and port set before.
    void beginToScanner();
    // One run over prefix.start .. prefix.(start + 16), each probe waiting at most timeoutMs; the
    // arguments travel with the queued call, so a run never reads what the GUI thread may be writing.
    void scanHosts(QString prefix, int start, quint16 port, int timeoutMs = kTimeoutMs);

signals:
    void hostIsConnected(QString ip);
    void threadScanCompleted();

private:
    QThread mThread;
    QString mPrefix;
    int mStart = 1;
    const int mCount = kHostCount;
    quint16 mPort = kDefaultPort;
    const int mTimeout = kTimeoutMs;
    std::atomic<bool> mStopping{false};
};
