#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class portscanner;

// The LAN search of one kit panel (TembraEvkViewerWidget): fifteen scanners (portscanner), each
// in a thread of its own, probe every host number 1 to 255 of each local IPv4 network for the kit
// port; each host that answers is asked for its information document, and only a host whose
// document names it is announced.
// Lives in the GUI thread; the scanners report back to it queued.
class LanKitFinder : public QObject
{
    Q_OBJECT

public:
    // The addresses of this machine whose networks a search probes.
    using NetworkSource = std::function<QList<QHostAddress>()>;

    static constexpr int kScannerCount = 15;
    static constexpr int kHostsPerScanner = 17;
    static constexpr int kInfoTimeoutMs = 2000;
    static constexpr qint64 kInfoBodyLimit = 64 * 1024;

    // Where and how a search looks; the defaults are the running program's. Tests point it at
    // loopback networks and servers.
    struct Settings
    {
        NetworkSource networkSource;
        quint16 probePort;
        // "%1" is the answering address; a URL whose host is another address is never asked.
        QString infoUrlTemplate;
        // How long a probe waits for its connection and an information request for data.
        int probeTimeoutMs;
        int infoTimeoutMs;

        Settings();
    };

    explicit LanKitFinder(const Settings &settings = Settings(), QObject *parent = nullptr);
    // Drops the outstanding information requests without a signal, then waits for the scanners'
    // runs to end and stops their threads.
    ~LanKitFinder() override;

    // For the next search; runs already scheduled keep their port and time-out.
    void setSettings(const Settings &settings);
    const Settings &settings() const { return mSettings; }

    // Starts a search of every network of the network source, the counts at 0. False, and no
    // signal, when there is no IPv4 network to search.
    bool start();
    bool isSearching() const { return mIsSearching; }
    // Kits announced and scanner runs ended since the search started or the counts were cleared.
    int foundCount() const { return mFoundHosts; }
    int finishedRuns() const { return mFinishedRuns; }
    // Sets both counts to 0 between searches; does nothing while a search runs.
    void clearCounts();

    static QList<QHostAddress> localNetworkAddresses();

signals:
    // A host that answered the probe and whose document holds a host name.
    void kitFound(QString ip);
    // Every run has ended and no information request is outstanding.
    void searchFinished();

private:
    struct InfoRequest
    {
        QString ip;
        QByteArray body;
        bool tooLarge = false;
    };

    void handleHostAnswered(const QString &ip);
    void handleRunCompleted();
    void handleInfoReadyRead(QNetworkReply *reply);
    void handleInfoFinished(QNetworkReply *reply);
    void finishIfDone();

    Settings mSettings;
    QVector<portscanner *> mScanners;
    QNetworkAccessManager *mNetworkManager;
    QHash<QNetworkReply *, InfoRequest> mInfoRequests;
    int mExpectedRuns = 0;
    int mFinishedRuns = 0;
    int mFoundHosts = 0;
    bool mIsSearching = false;
};
