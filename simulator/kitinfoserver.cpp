/*
 * Answers HTTP requests for the simulated kit's information document. Each connection's bytes
 * build up in a socket property until the blank line that ends the headers arrives. The server
 * then counts the request, writes one answer and closes. GET /info, with or without a query, gets
 * infoBody's JSON; anything else gets 404. SimFaults can swap in broken JSON or an oversized body,
 * or leave the request unanswered.
 */
#include "kitinfoserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace tembrasim {

namespace {
// Limit on bytes buffered before the end of the headers is found. A connection that passes it is
// aborted.
constexpr int kMaxRequestBytes = 16384;
// The httpHuge fault pads the JSON with this many 'x' characters, 8 MiB.
constexpr int kHugeBodyBytes = 8 * 1024 * 1024;
// Name of the dynamic socket property that holds a partial request. The buffer lives and dies with
// its socket.
const char *const kRequestBuffer = "requestBuffer";
} // namespace

KitInfoServer::KitInfoServer(QObject *parent) : QObject(parent), mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &KitInfoServer::handleNewConnection);
}

bool KitInfoServer::listen(const QHostAddress &address, quint16 port)
{
    return mServer->listen(address, port);
}

void KitInfoServer::close()
{
    mServer->close();
}

bool KitInfoServer::isListening() const
{
    return mServer->isListening();
}

QHostAddress KitInfoServer::serverAddress() const
{
    return mServer->serverAddress();
}

quint16 KitInfoServer::serverPort() const
{
    return mServer->serverPort();
}

QByteArray KitInfoServer::infoBody() const
{
    // Cut off inside an object, so no JSON parser accepts it. The hostname is still included.
    if (mFaults.httpBadJson)
        return QByteArray("{\"wifi_config_mcu\": {\"hostname\": \"") + mHostname.toUtf8() + "\", <<not json";
    QJsonObject mcu{{QStringLiteral("hostname"), mHostname}};
    QJsonObject root{{QStringLiteral("wifi_config_mcu"), mcu}};
    if (mFaults.httpHuge)
        root.insert(QStringLiteral("padding"), QString(kHugeBodyBytes, QLatin1Char('x')));
    // Compact output adds no whitespace, so the normal body is exactly
    // {"wifi_config_mcu":{"hostname":"…"}}.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void KitInfoServer::handleNewConnection()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handleReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void KitInfoServer::handleReadyRead(QTcpSocket *socket)
{
    // Adds the new bytes to whatever earlier readyRead calls left behind, so headers split across
    // TCP segments are joined.
    QByteArray request = socket->property(kRequestBuffer).toByteArray() + socket->readAll();
    const int headerEnd = request.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (request.size() > kMaxRequestBytes)
            socket->abort();
        else
            socket->setProperty(kRequestBuffer, request);
        return;
    }
    // Any bytes after the header end, such as a body or a second request, are never read:
    // readyRead is disconnected next, so each connection gets exactly one answer.
    socket->setProperty(kRequestBuffer, QByteArray());
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Stalled requests are counted too, so requestCount shows requests that arrived, not answers.
    ++mRequests;
    if (mFaults.httpStall)
        return; // keep the connection open and never answer

    // Only the first line is parsed. For "GET /info?x=1 HTTP/1.1", splitting on spaces gives
    // "GET", "/info?x=1", "HTTP/1.1".
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const bool isInfo = requestLine.size() >= 2 && requestLine.at(0) == "GET"
        && (requestLine.at(1) == "/info" || requestLine.at(1).startsWith("/info?"));
    QByteArray status = "200 OK";
    QByteArray body;
    QByteArray type = "application/json";
    if (isInfo) {
        body = infoBody();
    } else {
        status = "404 Not Found";
        body = "not found\n";
        type = "text/plain";
    }
    // Content-Length matches the body's byte count exactly, and Connection: close tells the client
    // no further request will be read.
    QByteArray response = "HTTP/1.1 " + status + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(response + body);
    // Closes only after the queued response has been written. The disconnected signal then calls
    // deleteLater on the socket.
    socket->disconnectFromHost();
}

} // namespace tembrasim
