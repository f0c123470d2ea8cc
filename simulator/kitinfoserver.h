#pragma once

#include "simfaults.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace tembrasim {

// The kit's information document over HTTP: GET /info answers
// {"wifi_config_mcu":{"hostname":"<name>"}}; every other request gets 404.
class KitInfoServer : public QObject
{
    Q_OBJECT

public:
    explicit KitInfoServer(QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    void close();
    bool isListening() const;
    QHostAddress serverAddress() const;
    quint16 serverPort() const;

    void setHostname(const QString &hostname) { mHostname = hostname; }
    void setFaults(const SimFaults &faults) { mFaults = faults; }
    int requestCount() const { return mRequests; }

    // The body that GET /info answers with, faults applied.
    QByteArray infoBody() const;

private:
    void handleNewConnection();
    void handleReadyRead(QTcpSocket *socket);

    QTcpServer *mServer;
    QString mHostname = QStringLiteral("tembra-sim");
    SimFaults mFaults;
    int mRequests = 0;
};

} // namespace tembrasim
