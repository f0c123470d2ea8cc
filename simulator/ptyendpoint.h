#pragma once

#include "simlink.h"

#include <QString>

class QSocketNotifier;
class QTimer;

namespace tembrasim {

// The simulated kit's end of a pseudo-terminal: raw mode, echo off, a symlink to the device.
// Holds only the master: a client opens the device; when the last client closes it the master
// sees a hang-up (reads fail with EIO), and the link counts as disconnected until it is opened again.
// Clients are seen by looking every few milliseconds: one that came and went between two looks
// but left bytes behind is served when they are found.
class PtyEndpoint : public SimLink
{
    Q_OBJECT

public:
    explicit PtyEndpoint(QObject *parent = nullptr);
    ~PtyEndpoint() override;

    // Creates the pseudo-terminal and, when linkPath is not empty, the symlink (replacing an old one).
    bool open(const QString &linkPath, QString *error = nullptr);
    void close();

    QString devicePath() const { return mDevicePath; }
    QString linkPath() const { return mLinkPath; }
    bool isClientConnected() const override { return mClientOpen; }

signals:
    void clientOpened();
    void clientClosed();

protected:
    qint64 writeToDevice(const char *data, qint64 size) override;

private:
    void handleReadable();
    void handleWritable();
    void checkHangUp();
    void setClientOpen(bool open);
    void applyRawMode();
    void discardStaleInput();

    int mMaster = -1;
    QString mDevicePath;
    QString mLinkPath;
    bool mClientOpen = false;
    QSocketNotifier *mReadNotifier = nullptr;
    QSocketNotifier *mWriteNotifier = nullptr;
    QTimer *mHangUpTimer = nullptr;
};

} // namespace tembrasim
