// What the kit panel's controls allow and read in each controller state, with no panel and no kit.

#include "kitstatecontrols.h"

#include <QtTest>

using namespace libtembraqt5;

// Lets KitStateControls be a whole expected value in a data column.
Q_DECLARE_METATYPE(KitStateControls)

namespace {

// Fields not set here keep the struct's defaults; findsOnLan changes only the TCP button text,
// Find instead of Connect, and whether found kits are forgotten.
KitStateControls disconnected(bool findsOnLan)
{
    KitStateControls c;
    c.kitControls = false;
    c.settings = false;
    c.serialPortGroup = true;
    c.record = false;
    c.streamText = QStringLiteral("Stream");
    c.fpsText = QStringLiteral("N/A");
    c.serialConnectText = QStringLiteral("Connect");
    c.tcpConnectText = findsOnLan ? QStringLiteral("Find") : QStringLiteral("Connect");
    c.refreshText = QStringLiteral("Refresh");
    // Recording stops before the controls change, while the idle state uses AFTER_CONTROLS.
    c.recordingStop = RecordingStop::BEFORE_CONTROLS;
    c.forgetsFoundKits = findsOnLan;
    c.closesToolWindows = true;
    c.refreshesPorts = true;
    return c;
}

// The same expectation serves both findsOnLan rows: in the idle state the flag changes nothing.
KitStateControls idle()
{
    KitStateControls c;
    c.kitControls = true;
    c.settings = true;
    c.portChoice = false;
    c.connectButtons = true;
    c.record = false;
    c.streamText = QStringLiteral("Stream");
    c.fpsText = QStringLiteral("N/A");
    c.serialConnectText = QStringLiteral("Disconnect");
    c.tcpConnectText = QStringLiteral("Disconnect");
    c.recordingStop = RecordingStop::AFTER_CONTROLS;
    return c;
}

// Sets four fields while a single frame is being fetched; the rest stay at the struct's defaults.
KitStateControls single()
{
    KitStateControls c;
    c.kitControls = false;
    c.settings = false;
    c.singleFrame = false;
    c.stream = false;
    return c;
}

// Streaming turns the stream button into Stop, allows recording and shows frame-rate steps.
KitStateControls streaming()
{
    KitStateControls c;
    c.singleFrame = false;
    c.record = true;
    c.streamText = QStringLiteral("Stop");
    c.showsFpsSteps = true;
    return c;
}

} // namespace

class TestKitStateControls : public QObject
{
    Q_OBJECT

private slots:
    void controlsOfState_data()
    {
        // The state is carried as an int and cast back to TembraEvkState in the test.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("findsOnLan");
        QTest::addColumn<KitStateControls>("expected");
        QTest::newRow("disconnected") << int(DISCONNECTED) << false << disconnected(false);
        QTest::newRow("disconnected, found on the LAN") << int(DISCONNECTED) << true << disconnected(true);
        QTest::newRow("idle") << int(CONNECTED_IDLE) << false << idle();
        QTest::newRow("idle, found on the LAN") << int(CONNECTED_IDLE) << true << idle();
        QTest::newRow("single frame") << int(GETTING_SINGLE) << false << single();
        QTest::newRow("single frame, found on the LAN") << int(GETTING_SINGLE) << true << single();
        QTest::newRow("streaming") << int(GETTING_CONTINUOUS) << false << streaming();
        QTest::newRow("streaming, found on the LAN") << int(GETTING_CONTINUOUS) << true << streaming();
    }
    void controlsOfState()
    {
        QFETCH(int, state);
        QFETCH(bool, findsOnLan);
        QFETCH(KitStateControls, expected);
        // Compares whole structs with ==, so fields a helper leaves unset are expected at their
        // default values.
        QVERIFY(kitStateControlsOf(TembraEvkState(state), findsOnLan) == expected);
    }

    void stateNames_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << int(DISCONNECTED) << "DISCONNECTED";
        QTest::newRow("1") << int(CONNECTED_IDLE) << "CONNECTED_IDLE";
        QTest::newRow("2") << int(GETTING_SINGLE) << "GETTING_SINGLE";
        QTest::newRow("3") << int(GETTING_CONTINUOUS) << "GETTING_CONTINUOUS";
    }
    void stateNames()
    {
        QFETCH(int, state);
        QFETCH(QString, name);
        // The name is read as Latin-1 and must be the enumerator's own spelling.
        QCOMPARE(QString::fromLatin1(kitStateName(TembraEvkState(state))), name);
    }
};

// Runs the slots under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestKitStateControls)
#include "tst_kitstatecontrols.moc"
