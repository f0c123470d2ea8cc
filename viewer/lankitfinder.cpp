/*
 * Runs a LAN search for kits from the GUI thread. start takes each distinct three-part prefix of
 * the network source's IPv4 addresses and has every scanner probe its slice of host numbers on
 * each. handleHostAnswered asks each answering host for its information document, which
 * handleInfoReadyRead and handleInfoFinished collect and check. finishIfDone ends the search once
 * every expected run has completed and no request is outstanding.
 */
#include "lankitfinder.h"

#include "portscanner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>
#include <QUrl>

LanKitFinder::Settings::Settings()
    : networkSource(&LanKitFinder::localNetworkAddresses),
      probePort(portscanner::kDefaultPort),
      infoUrlTemplate(QStringLiteral("http://%1/info")),
      probeTimeoutMs(portscanner::kTimeoutMs),
      infoTimeoutMs(kInfoTimeoutMs)
{
}

LanKitFinder::LanKitFinder(const Settings &settings, QObject *parent)
    : QObject(parent), mSettings(settings), mNetworkManager(new QNetworkAccessManager(this))
{
    // Kits sit on the local network; a proxy from the environment must never see the probes.
    mNetworkManager->setProxy(QNetworkProxy::NoProxy);
    // The scanners are reused by every search and deleted only in the destructor, after stop.
    for (int i = 0; i < kScannerCount; ++i) {
        auto *scanner = new portscanner(nullptr);
        connect(scanner, &portscanner::hostIsConnected, this, &LanKitFinder::handleHostAnswered);
        connect(scanner, &portscanner::threadScanCompleted, this, &LanKitFinder::handleRunCompleted);
        mScanners.append(scanner);
    }
}

LanKitFinder::~LanKitFinder()
{
    // The hash is emptied before the replies are aborted, so a finished signal raised by abort
    // finds no entry.
    const QList<QNetworkReply *> replies = mInfoRequests.keys();
    mInfoRequests.clear();
    for (QNetworkReply *reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        delete reply;
    }
    for (portscanner *scanner : qAsConst(mScanners))
        scanner->stop();
    qDeleteAll(mScanners);
    mScanners.clear();
}

void LanKitFinder::setSettings(const Settings &settings)
{
    mSettings = settings;
}

void LanKitFinder::clearCounts()
{
    if (mIsSearching)
        return;
    mFinishedRuns = 0;
    mFoundHosts = 0;
}

QList<QHostAddress> LanKitFinder::localNetworkAddresses()
{
    QList<QHostAddress> addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                addresses << ip;
        }
    }
    return addresses;
}

bool LanKitFinder::start()
{
    mFinishedRuns = 0;
    mFoundHosts = 0;

    QStringList prefixes;
    const QList<QHostAddress> addresses = mSettings.networkSource ? mSettings.networkSource() : QList<QHostAddress>();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString text = address.toString();
        const QString prefix = text.left(text.lastIndexOf(QLatin1Char('.')));
        if (!prefixes.contains(prefix))
            prefixes << prefix;
    }
    if (prefixes.isEmpty()) {
        mIsSearching = false;
        return false;
    }

    mIsSearching = true;
    // Example: two prefixes give 2 * 15 = 30 runs to wait for.
    mExpectedRuns = prefixes.size() * kScannerCount;
    const quint16 port = mSettings.probePort;
    const int timeout = mSettings.probeTimeoutMs;
    // Each scanner works through its runs one network after the other, in its own thread.
    for (const QString &prefix : qAsConst(prefixes)) {
        for (int i = 0; i < kScannerCount; ++i) {
            portscanner *scanner = mScanners.at(i);
            // Scanner 0 starts at host number 1 and scanner 14 at 14 * 17 + 1 = 239, so fifteen
            // slices of 17 cover 1 to 255.
            const int start = i * kHostsPerScanner + 1;
            QTimer::singleShot(i, scanner, [scanner, prefix, start, port, timeout] {
                scanner->scanHosts(prefix, start, port, timeout);
            });
        }
    }
    return true;
}

void LanKitFinder::handleHostAnswered(const QString &ip)
{
    if (!mIsSearching)
        return;
    const QUrl url(mSettings.infoUrlTemplate.arg(ip), QUrl::TolerantMode);
    if (url.host() != ip)
        return; // only the host that answered the probe is asked
    QNetworkRequest request(url);
    // Qt aborts the reply when no data moves for this long, and finished then reports the error.
    request.setTransferTimeout(mSettings.infoTimeoutMs);
    QNetworkReply *reply = mNetworkManager->get(request);
    InfoRequest pending;
    pending.ip = ip;
    mInfoRequests.insert(reply, pending);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { handleInfoReadyRead(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleInfoFinished(reply); });
}

void LanKitFinder::handleInfoReadyRead(QNetworkReply *reply)
{
    auto it = mInfoRequests.find(reply);
    if (it == mInfoRequests.end())
        return;
    it->body += reply->readAll();
    // Example: the limit is 64 * 1024 = 65536 bytes; a body that reaches 65537 is dropped, and no
    // kit is announced for it.
    if (it->body.size() > kInfoBodyLimit) {
        it->tooLarge = true;
        it->body.clear();
        reply->abort(); // finishes the reply at once
    }
}

void LanKitFinder::handleInfoFinished(QNetworkReply *reply)
{
    auto it = mInfoRequests.find(reply);
    if (it == mInfoRequests.end())
        return;
    // Copied out and erased first, so finishIfDone below sees the hash without this reply.
    InfoRequest pending = it.value();
    mInfoRequests.erase(it);
    disconnect(reply, nullptr, this, nullptr);
    // deleteLater, since the reply is still read below and is emitting the signal that called
    // this.
    reply->deleteLater();

    if (!pending.tooLarge && reply->error() == QNetworkReply::NoError) {
        pending.body += reply->readAll();
        if (pending.body.size() <= kInfoBodyLimit) {
            const QJsonDocument document = QJsonDocument::fromJson(pending.body);
            // A kit is a host whose JSON object holds a wifi_config_mcu object with a non-empty
            // hostname string. Malformed JSON, or any other shape, ends the request without a
            // signal.
            const QJsonValue mcu = document.object().value(QStringLiteral("wifi_config_mcu"));
            if (mcu.isObject()) {
                const QJsonValue hostname = mcu.toObject().value(QStringLiteral("hostname"));
                if (hostname.isString() && !hostname.toString().isEmpty()) {
                    ++mFoundHosts;
                    emit kitFound(pending.ip);
                }
            }
        }
    }
    // Reached on every outcome, errors included, so a failed request still lets the search end.
    finishIfDone();
}

void LanKitFinder::handleRunCompleted()
{
    ++mFinishedRuns;
    finishIfDone();
}

void LanKitFinder::finishIfDone()
{
    if (!mIsSearching || mFinishedRuns < mExpectedRuns || !mInfoRequests.isEmpty())
        return;
    mIsSearching = false;
    emit searchFinished();
}
