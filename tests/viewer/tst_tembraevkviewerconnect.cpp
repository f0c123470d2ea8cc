// The kit panel connecting to the simulated kit as a user does: TCP/IP by typed address, serial
// over a pseudo-terminal given through the port list, streaming, disconnecting, reconnecting and
// the failures.

#include "evksimfixture.h"
#include "lifedetectionwidget.h"
#include "logcapture.h"
#include "panelfixture.h"
#include "registertestwidget.h"
#include "tembraevksocket.h"
#include "tembraevkviewerwidget.h"
#include "thermogramviewerlabel.h"
#include "thermogramviewerwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

void typeAddress(TembraEvkViewerWidget &panel, const QString &address)
{
    typeInto(formChild<QLineEdit>(&panel, "lineEdit_ipaddr"), address);
}

// The image-information label is where the panel reports its connection state and its failures as
// text, for example "Tembra not connected.".
QString imageInfo(TembraEvkViewerWidget &panel)
{
    return formChild<QLabel>(&panel, "label_ImageInfo")->text();
}

bool streams(TembraEvkViewerWidget &panel)
{
    // A panel counts as streaming only when both hold: the frame-rate label has left its N/A text,
    // and the thermogram display holds a picture.
    const QLabel *fps = formChild<QLabel>(&panel, "label_FpsDisplay");
    const QLabel *image = formChild<ThermogramViewerWidget>(&panel, "widget_thermogramviewer")->imageLabel();
    return fps->text() != QLatin1String("N/A") && !image->pixmap(Qt::ReturnByValue).isNull();
}

} // namespace

class TestTembraEvkViewerConnect : public QObject
{
    Q_OBJECT

private slots:
    // PrivateSettings is built once and kept for the whole test case, across every test in this
    // class.
    void initTestCase() { mSettings = std::make_unique<PrivateSettings>(); }
    void connectStreamDisconnect_data();
    void connectStreamDisconnect();
    void serialPortList_data();
    void serialPortList();
    void refusedAddress();
    void failedSerialOpen();
    void kitClosesTcpConnection();
    void kitTakenByAnotherPanel();
    void connectionCheckAnnouncesOnce();
    void closingWhileStreaming();

private:
    std::unique_ptr<PrivateSettings> mSettings;
};

void TestTembraEvkViewerConnect::connectStreamDisconnect_data()
{
    QTest::addColumn<Link>("link");
    QTest::addColumn<bool>("celsiusOnConnect"); // the unit chosen while connected gives way to degrees C
    // On reconnect, TCP/IP keeps the unit chosen in the first round, while the serial link returns
    // to degrees C. So in round 1 the expected unit is kelvin for tcp and degrees C for serial.
    QTest::newRow("tcp") << Link::TCP << false;
    QTest::newRow("serial") << Link::PTY << true;
}

// Connect, see frames on the display, disconnect, and do it all once more; the second time with
// kelvin chosen during the first.
void TestTembraEvkViewerConnect::connectStreamDisconnect()
{
    QFETCH(Link, link);
    QFETCH(bool, celsiusOnConnect);
    SimulatedKit kit(QStringLiteral("80x62"));
    // Nothing else runs if the simulated kit failed to start; its error text becomes the failure
    // message.
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget panel;
    // The port list comes from this function instead of the machine's ports. Its only entry is the
    // kit's pseudo-terminal, so the serial branch finds exactly that device.
    panel.setSerialPortSource([&] { return QList<SerialPortEntry>{kitSerialPort(kit.sim().ptyDevicePath())}; });
    // The spy is made before any connection, so it sees every announcement; each round clears it.
    QSignalSpy announcements(&panel, &TembraEvkViewerWidget::evkConnectionStateChanged);

    panel.show();
    QString expectedName;
    QAbstractButton *connectButton = nullptr;
    if (link == Link::TCP) {
        // Interface index 1 selects TCP/IP: its group shows, the serial group hides, and the
        // data-header group appears.
        chooseInterface(panel, 1);
        QVERIFY(!formChild<QGroupBox>(&panel, "groupBox_TCPIP")->isHidden());
        QVERIFY(formChild<QGroupBox>(&panel, "groupBox_SerialPort")->isHidden());
        QVERIFY(!formChild<QGroupBox>(&panel, "groupBox_dataHeader")->isHidden());
        expectedName = kit.sim().tcpHostPort();
        typeAddress(panel, expectedName);
        connectButton = formChild<QPushButton>(&panel, "pushButton_Connect");
    } else {
        // The serial interface is the one the panel starts with, so none is chosen. Refreshing
        // fills the list from the source above, and its only entry becomes current.
        QTest::mouseClick(formChild<QToolButton>(&panel, "toolButton_RefreshSerialPorts"), Qt::LeftButton);
        expectedName = kit.sim().ptyDevicePath();
        QCOMPARE(formChild<QComboBox>(&panel, "comboBox_SerialPortList")->currentText(), expectedName);
        // Each link has its own connect button: a push button for TCP/IP and a tool button for
        // serial. The loop below works whichever one was picked.
        connectButton = formChild<QToolButton>(&panel, "toolButton_Connect");
    }

    // Two rounds check that a panel disconnected once can connect again with the same button and
    // under the same name.
    for (int round = 0; round < 2; ++round) {
        announcements.clear();
        QTest::mouseClick(connectButton, Qt::LeftButton);
        // The connected state is checked right after the click, with no waiting; only the frames
        // are waited for.
        QVERIFY(panel.isConnected());
        QCOMPARE(panel.getPortName(), expectedName);
        QCOMPARE(connectButton->text(), QStringLiteral("Disconnect"));
        QVERIFY(!formChild<QComboBox>(&panel, "comboBox_Interface")->isEnabled());
        // At least one announcement is required, not exactly one, since the connection check can
        // add its own later (see connectionCheckAnnouncesOnce). The first must carry the link's
        // name and say connected.
        QVERIFY(announcements.count() >= 1);
        QCOMPARE(announcements.at(0).at(0).toString(), expectedName);
        QCOMPARE(announcements.at(0).at(1).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(streams(panel), 30000);
        QCOMPARE(formChild<QPushButton>(&panel, "pushButton_GetContinuous")->text(), QStringLiteral("Stop"));
        QVERIFY(formChild<QPushButton>(&panel, "pushButton_record")->isEnabled());
        // On either link the processor removes the extremes when the box, checked from the
        // start, says so.
        QVERIFY(formChild<QCheckBox>(&panel, "checkBox_RemoveExtremeMinMax")->isChecked());
        QVERIFY(panel.controller()->getThermogramProcessorConfig().removeExtremeMinMax);
        // Worked cases: round 0 on both links expects degrees C. Round 1 expects kelvin on tcp,
        // where celsiusOnConnect is false and kelvin was chosen at the end of round 0, and degrees
        // C on serial.
        const TemperatureUnit unit =
            round == 0 || celsiusOnConnect ? TemperatureUnit::DEGREE_C : TemperatureUnit::KELVIN;
        QCOMPARE(panel.controller()->getTemperatureUnit(), unit);
        QVERIFY(formChild<QRadioButton>(&panel, unit == TemperatureUnit::DEGREE_C ? "radioButton_DegreeC"
                                                                                  : "radioButton_Kelvin")
                    ->isChecked());
        if (link == Link::TCP) {
            auto *usbHeader = formChild<QCheckBox>(&panel, "checkBox_USBHeader");
            QVERIFY(usbHeader->isChecked());
            QVERIFY(!formChild<QCheckBox>(&panel, "checkBox_SPIHeader")->isChecked());
            QVERIFY(formChild<QGroupBox>(&panel, "groupBox_dataHeader")->isEnabled());
            // The box switches the connected transport between framed and bare bytes.
            auto *socket = qobject_cast<TembraEvkSocket *>(panel.transport());
            QVERIFY(socket);
            QVERIFY(socket->isUsbHeader());
            // The click lands 4 pixels in from the left edge, on the check box's indicator, so it
            // toggles the box whatever width the layout gives it.
            const QPoint onBox(4, usbHeader->height() / 2);
            QTest::mouseClick(usbHeader, Qt::LeftButton, {}, onBox);
            QVERIFY(!usbHeader->isChecked());
            QVERIFY(!socket->isUsbHeader());
            QTest::mouseClick(usbHeader, Qt::LeftButton, {}, onBox);
            QVERIFY(socket->isUsbHeader());
            // The spy starts only after the header is back on, so the two results count frames
            // decoded with the framing restored.
            QSignalSpy results(panel.controller(), &TembraEvk::newResultReady);
            QTRY_VERIFY_WITH_TIMEOUT(results.count() >= 2, 30000);
        } else {
            // Only the serial branch checks the window titles right after connecting. On TCP/IP
            // the titles are set by the connection check, which connectionCheckAnnouncesOnce waits
            // for.
            QCOMPARE(panel.lifeDetectionWindow()->windowTitle(),
                     QStringLiteral("(%1)Tembra Life Detection").arg(expectedName));
            QCOMPARE(panel.registerWindow()->windowTitle(), QStringLiteral("RegisterTestWidget(%1)").arg(expectedName));
        }

        // Kelvin is chosen only in round 0, while connected, so round 1 shows whether reconnecting
        // keeps the unit or resets it.
        if (round == 0) {
            auto *kelvin = formChild<QRadioButton>(&panel, "radioButton_Kelvin");
            QTest::mouseClick(kelvin, Qt::LeftButton, {}, QPoint(4, kelvin->height() / 2));
            QCOMPARE(panel.controller()->getTemperatureUnit(), TemperatureUnit::KELVIN);
        }

        // Disconnecting: the kit is told to stop, the panel shows it disconnected, and the main
        // window hears of it after the disconnected display.
        bool disconnectedShownFirst = false;
        // The handler runs inside the disconnected announcement. It records whether, at that
        // moment, the panel already reports itself disconnected and its button already reads
        // Connect.
        QMetaObject::Connection check = connect(&panel, &TembraEvkViewerWidget::evkConnectionStateChanged, this,
                                                [&](const QString &, bool connected) {
                                                    if (!connected)
                                                        disconnectedShownFirst = !panel.isConnected()
                                                            && connectButton->text() == QLatin1String("Connect");
                                                });
        QTest::mouseClick(connectButton, Qt::LeftButton);
        // The handler is removed right after the click, so in the next round it cannot write to
        // this round's flag, which goes out of scope.
        disconnect(check);
        QVERIFY(!panel.isConnected());
        QVERIFY(disconnectedShownFirst);
        QCOMPARE(announcements.last().at(0).toString(), expectedName);
        QCOMPARE(announcements.last().at(1).toBool(), false);
        // Once disconnected, the port name is empty again, the interface can be changed, and
        // recording is off.
        QCOMPARE(panel.getPortName(), QString());
        QCOMPARE(connectButton->text(), QStringLiteral("Connect"));
        QVERIFY(formChild<QComboBox>(&panel, "comboBox_Interface")->isEnabled());
        QVERIFY(!formChild<QPushButton>(&panel, "pushButton_record")->isEnabled());
        QCOMPARE(imageInfo(panel), QStringLiteral("Tembra not connected."));
        // The kit stops streaming only after it has processed the stop request, so this is waited
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(!kit.sim().isStreaming(), 30000);
    }
}

void TestTembraEvkViewerConnect::serialPortList_data()
{
    QTest::addColumn<QList<SerialPortEntry>>("ports");
    QTest::addColumn<QStringList>("listed");

    // An entry with only a port name and no ids.
    SerialPortEntry noIds;
    noIds.portName = QStringLiteral("ttyS0");
    // Three entries that share the first id but have three different second ids are all listed, in
    // the order given.
    QTest::newRow("kit bridges") << QList<SerialPortEntry>{kitSerialPort("ttyA", 0x0416, 0x5012),
                                                           kitSerialPort("ttyB", 0x0416, 0xB002),
                                                           kitSerialPort("ttyC", 0x0416, 0xB020)}
                                 << QStringList{"ttyA", "ttyB", "ttyC"};
    // The entry marked busy by the fourth argument is left out; the free entry with the same ids
    // stays.
    QTest::newRow("busy kit") << QList<SerialPortEntry>{kitSerialPort("ttyA", 0x0416, 0xB020, true),
                                                        kitSerialPort("ttyB", 0x0416, 0xB020)}
                              << QStringList{"ttyB"};
    // A different first id, a second id not among the accepted ones, or no ids at all: none of
    // these qualifies, so the list holds only the placeholder text.
    QTest::newRow("other devices") << QList<SerialPortEntry>{kitSerialPort("ttyA", 0x0417, 0x5012),
                                                             kitSerialPort("ttyB", 0x0416, 0x5000), noIds}
                                   << QStringList{"No suitable port found!"};
    // An empty source gives the same placeholder.
    QTest::newRow("none") << QList<SerialPortEntry>{} << QStringList{"No suitable port found!"};
}

void TestTembraEvkViewerConnect::serialPortList()
{
    QFETCH(QList<SerialPortEntry>, ports);
    QFETCH(QStringList, listed);

    TembraEvkViewerWidget panel;
    // The lambda captures the row's list by value, so the list stays valid for as long as the
    // panel calls the lambda.
    panel.setSerialPortSource([ports] { return ports; });
    // The capture starts before the click, so the refresh's own log line is among what it holds.
    LogCapture log;
    QTest::mouseClick(formChild<QToolButton>(&panel, "toolButton_RefreshSerialPorts"), Qt::LeftButton);
    QVERIFY(log.contains(QStringLiteral("refreshSerialPorts()")));
    auto *combo = formChild<QComboBox>(&panel, "comboBox_SerialPortList");
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    QCOMPARE(shown, listed);
    // In every case the first item is current. The connect button is enabled only when a real port
    // is listed, not the placeholder.
    QCOMPARE(combo->currentIndex(), 0);
    const bool found = listed.first() != QLatin1String("No suitable port found!");
    QCOMPARE(formChild<QToolButton>(&panel, "toolButton_Connect")->isEnabled(), found);
}

void TestTembraEvkViewerConnect::refusedAddress()
{
    // A server on port 0 gets a free port from the system. Leaving the block destroys the server
    // and closes the port, so a connection there is refused.
    quint16 closedPort = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }
    TembraEvkViewerWidget panel;
    chooseInterface(panel, 1);
    const QString name = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    typeAddress(panel, name);
    QSignalSpy announcements(&panel, &TembraEvkViewerWidget::evkConnectionStateChanged);
    LogCapture log;
    QTest::mouseClick(formChild<QPushButton>(&panel, "pushButton_Connect"), Qt::LeftButton);

    QVERIFY(!panel.isConnected());
    QVERIFY(log.contains(QStringLiteral("[TembraEvkViewerWidget::on_toolButton_Connect_clicked] Could not open \"%1\" !")
                             .arg(name)));
    // A failed open announces nothing: the main window hears only of connections that were
    // actually made.
    QCOMPARE(announcements.count(), 0);
    QVERIFY(formChild<QComboBox>(&panel, "comboBox_Interface")->isEnabled());
    QVERIFY(!formChild<QPushButton>(&panel, "pushButton_record")->isEnabled());
    QCOMPARE(formChild<QPushButton>(&panel, "pushButton_Connect")->text(), QStringLiteral("Connect"));
    // The failure is shown in the image-information label, together with the address that was
    // typed.
    QVERIFY2(imageInfo(panel).contains(name), qPrintable(imageInfo(panel)));
    QCOMPARE(panel.getPortName(), QString());
}

void TestTembraEvkViewerConnect::failedSerialOpen()
{
    // A device path that cannot exist makes opening the serial port fail.
    const QString missing = QStringLiteral("/nonexistent/tty-kit");
    TembraEvkViewerWidget panel;
    panel.show();
    panel.setSerialPortSource([&] { return QList<SerialPortEntry>{kitSerialPort(missing)}; });
    QTest::mouseClick(formChild<QToolButton>(&panel, "toolButton_RefreshSerialPorts"), Qt::LeftButton);
    LogCapture log;
    QTest::mouseClick(formChild<QToolButton>(&panel, "toolButton_Connect"), Qt::LeftButton);

    QVERIFY(!panel.isConnected());
    // On the serial link, the failure is logged with USB wording.
    QVERIFY(log.contains(QStringLiteral("Could not open USB: ")));
    QVERIFY(formChild<QComboBox>(&panel, "comboBox_Interface")->isEnabled());
    QVERIFY(!formChild<QPushButton>(&panel, "pushButton_record")->isEnabled());
    QCOMPARE(formChild<QToolButton>(&panel, "toolButton_Connect")->text(), QStringLiteral("Connect"));
    QVERIFY2(imageInfo(panel).contains(missing), qPrintable(imageInfo(panel)));
}

// The kit drops the TCP connection: the panel goes through its own disconnection.
void TestTembraEvkViewerConnect::kitClosesTcpConnection()
{
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget panel;
    chooseInterface(panel, 1);
    typeAddress(panel, kit.sim().tcpHostPort());
    QTest::mouseClick(formChild<QPushButton>(&panel, "pushButton_Connect"), Qt::LeftButton);
    QVERIFY(panel.isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(streams(panel), 30000);

    // The spy and the log capture start after the panel is streaming, so they hold only what the
    // dropped connection causes.
    QSignalSpy announcements(&panel, &TembraEvkViewerWidget::evkConnectionStateChanged);
    LogCapture log;
    kit.sim().disconnectTcpClient();
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isConnected(), 30000);
    QCOMPARE(formChild<QPushButton>(&panel, "pushButton_Connect")->text(), QStringLiteral("Connect"));
    QVERIFY(formChild<QComboBox>(&panel, "comboBox_Interface")->isEnabled());
    QVERIFY(!formChild<QPushButton>(&panel, "pushButton_record")->isEnabled());
    QVERIFY(!announcements.isEmpty());
    QCOMPARE(announcements.last().at(1).toBool(), false);
    QVERIFY(log.contains(QStringLiteral("[TembraEvkViewerWidget::connectSuccess] Connection lost:")));
    QVERIFY2(imageInfo(panel).contains(kit.sim().tcpHostPort()), qPrintable(imageInfo(panel)));

    // and it connects again
    QTest::mouseClick(formChild<QPushButton>(&panel, "pushButton_Connect"), Qt::LeftButton);
    // Reconnecting with the same typed address succeeds at once, and the kit streams again.
    QVERIFY(panel.isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(kit.sim().isStreaming(), 30000);
}

// A second panel reaches a kit that has its client already: the kit closes the second connection
// at once, so that panel says the connection is lost instead of waiting for frames, and the first
// streams on.
void TestTembraEvkViewerConnect::kitTakenByAnotherPanel()
{
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget first;
    QVERIFY(connectPanel(first, kit, Link::TCP));
    QTRY_VERIFY_WITH_TIMEOUT(streams(first), 30000);

    TembraEvkViewerWidget second;
    LogCapture log;
    connectPanel(second, kit, Link::TCP); // the system takes the connection before the kit sees it
    // The second panel may look connected at first, so the test waits up to 30 s for it to drop.
    QTRY_VERIFY_WITH_TIMEOUT(!second.isConnected(), 30000);
    QCOMPARE(formChild<QPushButton>(&second, "pushButton_Connect")->text(), QStringLiteral("Connect"));
    QVERIFY(formChild<QComboBox>(&second, "comboBox_Interface")->isEnabled());
    QVERIFY(log.contains(QStringLiteral("[KitSimulator::refuseTcpClients] Refused TCP client")));
    QVERIFY2(imageInfo(second).contains(QStringLiteral("Connection to %1 lost.").arg(kit.sim().tcpHostPort())),
             qPrintable(imageInfo(second)));

    QVERIFY(first.isConnected());
    QVERIFY(kit.sim().hasTcpClient());
    // A frame count that keeps rising after the refusal shows the kit is still sending to the
    // first panel.
    const int sent = kit.sim().framesSent();
    QTRY_VERIFY_WITH_TIMEOUT(kit.sim().framesSent() > sent, 30000);
}

// The connection check titles the tool windows and tells the main window once, not on every tick.
void TestTembraEvkViewerConnect::connectionCheckAnnouncesOnce()
{
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    TembraEvkViewerWidget panel;
    chooseInterface(panel, 1);
    const QString name = kit.sim().tcpHostPort();
    typeAddress(panel, name);
    QSignalSpy announcements(&panel, &TembraEvkViewerWidget::evkConnectionStateChanged);
    QTest::mouseClick(formChild<QPushButton>(&panel, "pushButton_Connect"), Qt::LeftButton);
    QVERIFY(panel.isConnected());
    // The titles change only when the check runs, so they are waited for, up to 30 s.
    QTRY_COMPARE_WITH_TIMEOUT(panel.lifeDetectionWindow()->windowTitle(),
                              QStringLiteral("(%1)Tembra Life Detection").arg(name), 30000);
    QCOMPARE(panel.registerWindow()->windowTitle(), QStringLiteral("RegisterTestWidget(%1)").arg(name));
    // Many ticks of the 100 ms check later (counted by the kit's frames), still two announcements:
    // the connection itself and the check's one.
    const int frames = kit.sim().framesSent();
    QTRY_VERIFY_WITH_TIMEOUT(kit.sim().framesSent() >= frames + 20, 30000);
    QCOMPARE(announcements.count(), 2);
    // Both announcements must carry the kit's host:port and say connected.
    for (const QList<QVariant> &args : qAsConst(announcements)) {
        QCOMPARE(args.at(0).toString(), name);
        QCOMPARE(args.at(1).toBool(), true);
    }
}

void TestTembraEvkViewerConnect::closingWhileStreaming()
{
    SimulatedKit kit(QStringLiteral("80x62"));
    QVERIFY2(kit.ok(), qPrintable(kit.error()));
    // The panel is held in a unique_ptr, so the test can close it first and delete it later at a
    // point it chooses.
    auto panel = std::make_unique<TembraEvkViewerWidget>();
    chooseInterface(*panel, 1);
    typeAddress(*panel, kit.sim().tcpHostPort());
    QTest::mouseClick(formChild<QPushButton>(panel.get(), "pushButton_Connect"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(streams(*panel), 30000);
    // The life-detection window is opened so that the close below can be seen to hide it.
    panel->showLifeDetectionWindow();

    panel->show();
    // close returns true when the close is accepted. Closing only hides the panel; it does not
    // delete it.
    QVERIFY(panel->close());
    QVERIFY(!panel->lifeDetectionWindow()->isVisible());
    // Results keep coming until the panel is deleted; the display is gone by then.
    const int frames = kit.sim().framesSent();
    QTRY_VERIFY_WITH_TIMEOUT(kit.sim().framesSent() >= frames + 5, 30000);
    LogCapture log;
    // reset deletes the panel while results are still arriving. The destructor's log line shows it
    // ran, and the kit then loses its TCP client.
    panel.reset();
    QVERIFY(log.contains(QStringLiteral("~TembraEvkViewerWidget()")));
    QTRY_VERIFY_WITH_TIMEOUT(!kit.sim().hasTcpClient(), 30000);
}

QTEST_MAIN(TestTembraEvkViewerConnect)
#include "tst_tembraevkviewerconnect.moc"
