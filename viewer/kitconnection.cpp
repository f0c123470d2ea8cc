#include "kitconnection.h"

#include "recorder.h"
#include "tembradevice.h"
#include "tembraevk.h"
#include "tembraevkport.h"
#include "tembraevksocket.h"
#include "viewerlog.h"

#include <QStringList>

using namespace libtembraqt5;

KitConnection::KitConnection(TembraEvk *controller, QObject *parent) : QObject(parent), mController(controller)
{
    connect(mController, &TembraEvk::_stateUpdated, this, &KitConnection::receiveControllerState);
}

KitConnection::~KitConnection()
{
    // The transport signals this object from its own thread until that thread ends, and Qt 5
    // loses a connection's slot object for good when its receiver goes while the sender is
    // signalling it. So a kit still connected is taken from the controller first, which ends the
    // thread; nothing is announced from here.
    if (mController->isConnected())
        takeKitFromController();
}

bool KitConnection::isConnected() const
{
    return mController->isConnected();
}

QString KitConnection::portName() const
{
    return mTransport ? mTransport->getPortName() : QString();
}

bool KitConnection::connectKit(Interface interface, const QString &portName)
{
    if (mController->isConnected())
        return false;
    forgetTransport();
    const quint64 generation = mGeneration;
    mInterface = interface;
    TembraEvkSocket *socket = nullptr;
    if (interface == Interface::TCP) {
        socket = new TembraEvkSocket;
        // The kit then passes its framed messages on unchanged.
        socket->setUsbHeader(true);
        mTransport = socket;
    } else {
        mTransport = new TembraEvkPort;
    }
    TembraDevice *const transport = mTransport;
    transport->setPortName(portName);
    connect(transport, &TembraDevice::tembraInfoReady, this, [this, generation] {
        if (generation == mGeneration)
            emit kitInfoReady();
    });
    connect(transport, &TembraDevice::tembraIniReady, this, [this, generation](bool isForceInit) {
        if (generation == mGeneration)
            emit kitDefaultsReady(isForceInit);
    });

    if (!mController->connectDevice(transport)) {
        // The controller has logged a serial port that did not open.
        if (socket) {
            qCWarning(lcViewer) << "[TembraEvkViewerWidget::on_toolButton_Connect_clicked] Could not open" << portName
                                << "!";
            socket->close();
        }
        mController->disconnectDevice();
        forgetTransport();
        delete transport;
        emit failed(portName);
        return false;
    }
    mController->getDefaultRRSE();
    if (socket) {
        connect(socket, &TembraEvkSocket::connectionCheckDue, this, [this, generation] {
            if (generation == mGeneration)
                checkConnection();
        });
    }
    emit connected(portName);
    return mController->isConnected();
}

void KitConnection::disconnectKit()
{
    if (!mController->isConnected())
        return;
    const QString name = portName();
    takeKitFromController();
    forgetTransport();
    emit disconnected(name);
}

void KitConnection::takeKitFromController()
{
    // Queued ahead of the controller's last write, so the check ends before the transport does.
    if (auto *socket = qobject_cast<TembraEvkSocket *>(mTransport))
        socket->stopConnectionCheck();
    mController->disconnectDevice();
}

void KitConnection::checkConnection()
{
    auto *socket = qobject_cast<TembraEvkSocket *>(mTransport);
    if (!socket || !mController->isConnected())
        return;
    const QString name = socket->getPortName();
    if (socket->getSocketState() == QAbstractSocket::ConnectedState) {
        if (!mIsConfirmed) {
            mIsConfirmed = true;
            emit confirmed(name);
        }
        return;
    }
    // The text names the panel's slot that once ran this check; logs are searched for it.
    qCWarning(lcViewer) << "[TembraEvkViewerWidget::connectSuccess] Connection lost:" << name;
    disconnectKit();
    emit lost(name);
}

void KitConnection::setUsbHeader(bool isUsbHeader)
{
    if (auto *socket = qobject_cast<TembraEvkSocket *>(mTransport))
        socket->setUsbHeader(isUsbHeader);
}

QString KitConnection::recordKitName() const
{
    if (!mTransport)
        return QString();
    if (mInterface == Interface::SERIAL)
        return mTransport->snapshot().mSerialNumber;
    const QStringList parts = mTransport->getPortName().split(QLatin1Char(':'));
    return Recorder::safeFileNamePart(QStringLiteral("TCP") + parts.value(0) + QLatin1Char('.') + parts.value(1));
}

void KitConnection::receiveControllerState(TembraEvkState state)
{
    // The controller has deleted the transport with its thread.
    if (state == DISCONNECTED)
        forgetTransport();
}

void KitConnection::forgetTransport()
{
    mTransport = nullptr;
    mIsConfirmed = false;
    ++mGeneration;
}
