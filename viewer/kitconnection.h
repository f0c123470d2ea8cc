#pragma once

#include "tembraenums.h"

#include <QObject>
#include <QString>

namespace libtembraqt5 {
class TembraDevice;
class TembraEvk;
} // namespace libtembraqt5

// The connection of one kit panel to its kit, without the form: makes the transport for a serial
// port or a TCP address, hands it to the panel's controller (TembraEvk) or takes the kit away from
// it again, and watches a TCP connection through the transport's connection check. Lives in the
// GUI thread beside the controller, which it does not own and which outlives it; a kit still
// connected when it goes is taken from the controller.
class KitConnection : public QObject
{
    Q_OBJECT

public:
    // The panel's interface list in its order.
    enum class Interface { SERIAL = 0, TCP = 1 };

    explicit KitConnection(libtembraqt5::TembraEvk *controller, QObject *parent = nullptr);
    ~KitConnection() override;

    // Makes a transport named portName and connects the controller to it; then asks the kit for
    // its identity and defaults and emits connected. A transport that cannot be opened is
    // deleted and failed emitted. False when not connected, also when the controller was.
    bool connectKit(Interface interface, const QString &portName);
    // Takes the kit from the controller and emits disconnected; nothing when not connected.
    void disconnectKit();

    bool isConnected() const;
    Interface interface() const { return mInterface; }
    // The transport of the current connection, or nullptr.
    libtembraqt5::TembraDevice *transport() const { return mTransport; }
    // The transport's name, or an empty text without one.
    QString portName() const;
    // The kit as record files name it: its serial number over USB, "TCP<host>.<port>" over TCP/IP.
    QString recordKitName() const;
    // Whether a TCP kit frames its messages itself; nothing on a serial connection.
    void setUsbHeader(bool isUsbHeader);

signals:
    void connected(QString portName);
    // The connection check saw the TCP socket connected, once per connection.
    void confirmed(QString portName);
    // The TCP socket left the connected state; the kit has been disconnected already.
    void lost(QString portName);
    void failed(QString portName);
    void disconnected(QString portName);
    // The current transport's identity and ini defaults; reports of an earlier transport are dropped.
    void kitInfoReady();
    void kitDefaultsReady(bool isForceInit);

private:
    void checkConnection();
    // Ends the connection check and the controller's connection, which ends the transport's thread.
    void takeKitFromController();
    void forgetTransport();
    void receiveControllerState(libtembraqt5::TembraEvkState state);

    libtembraqt5::TembraEvk *mController;
    libtembraqt5::TembraDevice *mTransport = nullptr;
    Interface mInterface = Interface::SERIAL;
    // Counts transports, so that a report or a check tick still on its way from an earlier one
    // (whose address a new transport may have taken) is known as such.
    quint64 mGeneration = 0;
    bool mIsConfirmed = false;
};
