#pragma once

// Helpers for the kit-panel tests: reaching the form's objects by name, a private settings store,
// and the serial-port entry of a simulated kit.

#include "evksimfixture.h"
#include "serialportentry.h"
#include "tembraevkviewerwidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace tembratest {

// The form's object of that name and type, or nullptr.
template <typename T>
T *formChild(const QWidget *panel, const char *name)
{
    return panel->findChild<T *>(QString::fromLatin1(name));
}

// Points the per-user settings at a private directory while it lives.
class PrivateSettings
{
public:
    PrivateSettings()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mDir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, mDir.path());
    }
    QString path() const { return mDir.path(); }

private:
    QTemporaryDir mDir;
};

// A serial port as a kit's USB bridge would list it.
inline SerialPortEntry kitSerialPort(const QString &path, quint16 vendor = 0x0416, quint16 product = 0xB020,
                                     bool busy = false)
{
    SerialPortEntry entry;
    entry.portName = path;
    entry.hasIdentifiers = true;
    entry.vendorId = vendor;
    entry.productId = product;
    entry.isBusy = busy;
    return entry;
}

// Picks an interface entry with the keyboard, on the shown panel (a hidden one has no layout,
// so its buttons have no area to click).
inline void chooseInterface(TembraEvkViewerWidget &panel, int index)
{
    panel.show();
    auto *combo = formChild<QComboBox>(&panel, "comboBox_Interface");
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
}

inline void typeInto(QLineEdit *line, const QString &text)
{
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
}

// Connects the panel over TCP/IP to the kit at "HOST:PORT", typed as a user does.
inline bool connectPanel(TembraEvkViewerWidget &panel, const QString &tcpHostPort)
{
    panel.show();
    chooseInterface(panel, 1);
    typeInto(formChild<QLineEdit>(&panel, "lineEdit_ipaddr"), tcpHostPort);
    QTest::mouseClick(formChild<QPushButton>(&panel, "pushButton_Connect"), Qt::LeftButton);
    return panel.isConnected();
}

// Connects the panel to the kit as a user does: by typed address over TCP/IP, or by the kit's
// pseudo-terminal in the port list and the serial connect button.
inline bool connectPanel(TembraEvkViewerWidget &panel, SimulatedKit &kit, Link link)
{
    if (link == Link::TCP)
        return connectPanel(panel, kit.sim().tcpHostPort());
    panel.show();
    const QString path = kit.sim().ptyDevicePath();
    panel.setSerialPortSource([path] { return QList<SerialPortEntry>{kitSerialPort(path)}; });
    chooseInterface(panel, 0);
    QTest::mouseClick(formChild<QAbstractButton>(&panel, "toolButton_RefreshSerialPorts"), Qt::LeftButton);
    QTest::mouseClick(formChild<QAbstractButton>(&panel, "toolButton_Connect"), Qt::LeftButton);
    return panel.isConnected();
}

// Connected, streaming (as kitStreaming tells), and the kit's identity and defaults shown.
inline bool waitUntilSettled(TembraEvkViewerWidget &panel, const std::function<bool()> &kitStreaming)
{
    const QLabel *fps = formChild<QLabel>(&panel, "label_FpsDisplay");
    const QWidget *controls = formChild<QWidget>(&panel, "groupBox_TembraControls");
    return QTest::qWaitFor(
        [&] {
            return kitStreaming() && fps->text() != QLatin1String("N/A") && panel.transport()
                && !panel.transport()->noIniDefaults()
                && controls->property("title").toString().contains(QLatin1String("FW"));
        },
        30000);
}

inline bool waitUntilSettled(TembraEvkViewerWidget &panel, SimulatedKit &kit)
{
    return waitUntilSettled(panel, [&kit] { return kit.sim().isStreaming(); });
}

} // namespace tembratest
