#pragma once

#include <QByteArray>
#include <QString>

namespace tembratest {

// A pseudo-terminal in raw mode whose master end the test holds; the code under test opens the
// device path like a serial port. The test also holds the device end until closeDevice(), so
// the master end never sees a hang-up before the code under test has opened it.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return mMaster >= 0; }
    QString devicePath() const { return mDevicePath; }

    // Writes all bytes at the master end; false on failure.
    bool write(const QByteArray &bytes);

    // Reads at the master end until `count` bytes arrived or `msecs` passed (events keep running).
    QByteArray read(int count, int msecs);

    // Everything that arrives at the master end within `msecs`.
    QByteArray readFor(int msecs) { return read(-1, msecs); }

    void closeDevice();  // the test's own hold on the device end
    void hangUp();       // closes the master end: the device end sees the peer gone

private:
    int mMaster = -1;
    int mDevice = -1;
    QString mDevicePath;
};

} // namespace tembratest
