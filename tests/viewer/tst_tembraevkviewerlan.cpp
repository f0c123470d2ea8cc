// LAN discovery of the kit panel on loopback: simulated kits bound to 127.77.N.x, reached through
// the finder settings the panel takes (network list, probe port and information address).

#include "kitsimulator.h"
#include "lankits.h"
#include "panelfixture.h"
#include "tembraevkviewerwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace tembratest;
using tembrasim::KitSimulator;
using tembrasim::SimFaults;

// Registers QHostAddress with the meta-type system, which the QList<QHostAddress> data column of
// noUsableNetwork relies on.
Q_DECLARE_METATYPE(QHostAddress)

namespace {

// The same button steps through "Find", "Finding", "Connect" and "Disconnect", so the tests read
// its text to tell which state the panel is in.
QPushButton *findButton(TembraEvkViewerWidget &panel)
{
    return formChild<QPushButton>(&panel, "pushButton_Connect");
}

// One Down key from the initial choice must land on "TCP/IP"; a failing QCOMPARE here returns only
// from this helper, so the calling test goes on after the failure is recorded.
void showTcp(TembraEvkViewerWidget &panel)
{
    panel.show();
    auto *combo = formChild<QComboBox>(&panel, "comboBox_Interface");
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QStringLiteral("TCP/IP"));
}

void checkFind(TembraEvkViewerWidget &panel, bool checked)
{
    auto *box = formChild<QCheckBox>(&panel, "checkBox_resolve");
    // A click toggles the box, so it is clicked only when its state differs; the click lands near
    // the left edge at mid-height, where the check indicator is.
    if (box->isChecked() != checked)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    QCOMPARE(box->isChecked(), checked);
}

QStringList listed(TembraEvkViewerWidget &panel)
{
    auto *combo = formChild<QComboBox>(&panel, "comboBox_ipaddr_hostname");
    QStringList hosts;
    for (int i = 0; i < combo->count(); ++i)
        hosts << combo->itemText(i);
    // Sorted so that comparisons do not depend on the order in which kits answered.
    hosts.sort();
    return hosts;
}

// Clicks "Find" and waits until the search has ended.
void search(TembraEvkViewerWidget &panel)
{
    QPushButton *button = findButton(panel);
    QCOMPARE(button->text(), QStringLiteral("Find"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The button stays disabled while the search runs, so its re-enabling, waited for up to 120 s,
    // marks the end.
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 120000);
}

} // namespace

class TestTembraEvkViewerLan : public QObject
{
    Q_OBJECT

private slots:
    // One settings object is made before the first test function and kept for all of them.
    void initTestCase() { mSettings = std::make_unique<PrivateSettings>(); }
    void findsExactlyTheValidKits();
    void noUsableNetwork_data();
    void noUsableNetwork();
    void twoNetworks();
    void secondSearchAfterToggling();
    void lateAnswerIsCountedBeforeTheEnd();
    void closingDuringSearch();

private:
    std::unique_ptr<PrivateSettings> mSettings;
};

void TestTembraEvkViewerLan::findsExactlyTheValidKits()
{
    LanKits lan;
    QVERIFY(lan.addKit("127.77.10.1", "kit-first"));
    QVERIFY(lan.addKit("127.77.10.255", "kit-last"));
    // A kit with an empty hostname answers but must not be listed.
    QVERIFY(lan.addKit("127.77.10.20", QString()));
    SimFaults stall;
    stall.httpStall = true;
    // The stalling kit is kept so that the number of requests it received can be checked after the
    // search.
    KitSimulator *stalling = lan.addKit("127.77.10.40", "kit-stall", stall);
    QVERIFY(stalling);
    SimFaults huge;
    huge.httpHuge = true;
    QVERIFY(lan.addKit("127.77.10.50", "kit-huge", huge));
    SimFaults badJson;
    badJson.httpBadJson = true;
    QVERIFY(lan.addKit("127.77.10.60", "kit-bad", badJson));
    // A host whose document carries a bare string rather than an object must not be listed either.
    QVERIFY(lan.addFixedHost("127.77.10.30", mcuDocument("\"kit-as-text\"")));

    TembraEvkViewerWidget panel;
    // A single address in 127.77.10.x is given, yet kits at .1 and .255 are found, so the search
    // covers that whole range including both ends.
    panel.setLanFinderSettings(lan.settings({QHostAddress("127.77.10.7")}));
    showTcp(panel);
    checkFind(panel, true);
    QVERIFY(!formChild<QComboBox>(&panel, "comboBox_ipaddr_hostname")->isHidden());

    QPushButton *button = findButton(panel);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QStringLiteral("Finding"));
    QVERIFY(!button->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 120000);

    // Only the two well-formed kits remain; the empty-name, stalling, oversized, bad-JSON and
    // string-document hosts are all left out.
    QCOMPARE(listed(panel), (QStringList{"127.77.10.1", "127.77.10.255"}));
    QCOMPARE(button->text(), QStringLiteral("Connect"));
    // The first found host is selected when the search ends.
    QCOMPARE(formChild<QComboBox>(&panel, "comboBox_ipaddr_hostname")->currentIndex(), 0);
    // The stalled request is given up after one attempt, not retried.
    QCOMPARE(stalling->httpRequestCount(), 1);
    // Every probe was dropped after its answer, the last host of a range included.
    for (const auto &sim : lan.sims())
        QTRY_VERIFY_WITH_TIMEOUT(!sim->hasTcpClient(), 30000);

    // "Connect" reaches the selected kit on the probe port.
    const QString chosen = formChild<QComboBox>(&panel, "comboBox_ipaddr_hostname")->currentText();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(panel.isConnected());
    QCOMPARE(panel.getPortName(), QStringLiteral("%1:%2").arg(chosen).arg(lan.probePort()));
    QCOMPARE(button->text(), QStringLiteral("Disconnect"));

    // Disconnected, the button offers a new search.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!panel.isConnected());
    QCOMPARE(button->text(), QStringLiteral("Find"));
    // Disconnecting also empties the list of found hosts.
    QVERIFY(listed(panel).isEmpty());
}

void TestTembraEvkViewerLan::noUsableNetwork_data()
{
    QTest::addColumn<QList<QHostAddress>>("networks");
    QTest::newRow("none") << QList<QHostAddress>{};
    // An IPv6-only list leaves nothing to scan, just like an empty list.
    QTest::newRow("IPv6 only") << QList<QHostAddress>{QHostAddress("::1")};
}

void TestTembraEvkViewerLan::noUsableNetwork()
{
    QFETCH(QList<QHostAddress>, networks);
    TembraEvkViewerWidget panel;
    LanKitFinder::Settings settings;
    // The list is captured by value, so the source keeps returning it after this row's variable
    // goes away.
    settings.networkSource = [networks] { return networks; };
    panel.setLanFinderSettings(settings);
    showTcp(panel);
    checkFind(panel, true);
    QTest::mouseClick(findButton(panel), Qt::LeftButton);
    // Checked without waiting: with no usable network the click ends at once, with the button back
    // on "Find".
    QVERIFY(findButton(panel)->isEnabled());
    QCOMPARE(findButton(panel)->text(), QStringLiteral("Find"));
    QVERIFY(listed(panel).isEmpty());
    QVERIFY(!panel.isConnected());
}

void TestTembraEvkViewerLan::twoNetworks()
{
    LanKits lan;
    QVERIFY(lan.addKit("127.77.11.5", "kit-a"));
    QVERIFY(lan.addKit("127.77.12.250", "kit-b"));
    TembraEvkViewerWidget panel;
    panel.setLanFinderSettings(
        lan.settings({QHostAddress("127.77.11.1"), QHostAddress("127.77.12.1"), QHostAddress("127.77.12.2")}));
    showTcp(panel);
    checkFind(panel, true);
    search(panel);
    QCOMPARE(listed(panel), (QStringList{"127.77.11.5", "127.77.12.250"}));
    QCOMPARE(findButton(panel)->text(), QStringLiteral("Connect"));
}

void TestTembraEvkViewerLan::secondSearchAfterToggling()
{
    LanKits lan;
    KitSimulator *kit = lan.addKit("127.77.13.9", "kit-a");
    QVERIFY(kit);
    TembraEvkViewerWidget panel;
    panel.setLanFinderSettings(lan.settings({QHostAddress("127.77.13.1")}));
    showTcp(panel);
    checkFind(panel, true);
    search(panel);
    QCOMPARE(listed(panel), QStringList{"127.77.13.9"});
    QCOMPARE(kit->httpRequestCount(), 1);

    // Unchecking "find" keeps the found list and turns the button into "Connect".
    checkFind(panel, false);
    QCOMPARE(findButton(panel)->text(), QStringLiteral("Connect"));
    checkFind(panel, true);
    // Checking it again clears the list, and the next search probes the kit anew, raising its
    // request count to 2.
    QVERIFY(listed(panel).isEmpty());
    search(panel);
    QCOMPARE(listed(panel), QStringList{"127.77.13.9"});
    QCOMPARE(kit->httpRequestCount(), 2);

    // A search that finds nothing leaves "Find", and a further click searches again.
    kit->close();
    checkFind(panel, false);
    checkFind(panel, true);
    search(panel);
    QVERIFY(listed(panel).isEmpty());
    QCOMPARE(findButton(panel)->text(), QStringLiteral("Find"));
}

// An information document that arrives after every scanner has finished still counts: the
// search ends only when no request is outstanding.
void TestTembraEvkViewerLan::lateAnswerIsCountedBeforeTheEnd()
{
    LanKits lan;
    FixedInfoServer *late = lan.addFixedHost("127.77.14.3", mcuDocument("{\"hostname\":\"kit-late\"}"), 600);
    QVERIFY(late);
    TembraEvkViewerWidget panel;
    panel.setLanFinderSettings(lan.settings({QHostAddress("127.77.14.1")}));
    showTcp(panel);
    checkFind(panel, true);
    search(panel);
    // The delayed host is asked exactly once and still ends up listed.
    QCOMPARE(late->requests(), 1);
    QCOMPARE(listed(panel), QStringList{"127.77.14.3"});
    QCOMPARE(findButton(panel)->text(), QStringLiteral("Connect"));
}

// A panel closed while its information request is outstanding leaves nothing pointing at it.
void TestTembraEvkViewerLan::closingDuringSearch()
{
    LanKits lan;
    // This host never answers, so its request stays outstanding for the rest of the test.
    FixedInfoServer *never = lan.addFixedHost("127.77.15.3", mcuDocument("{\"hostname\":\"kit\"}"), 0, true);
    QVERIFY(never);
    QVERIFY(lan.addKit("127.77.15.200", "kit-b"));
    auto panel = std::make_unique<TembraEvkViewerWidget>();
    panel->setLanFinderSettings(lan.settings({QHostAddress("127.77.15.1")}));
    showTcp(*panel);
    checkFind(*panel, true);
    QTest::mouseClick(findButton(*panel), Qt::LeftButton);
    // Once the request has arrived, the still-disabled button shows the search is running.
    QTRY_COMPARE_WITH_TIMEOUT(never->requests(), 1, 60000);
    QVERIFY(!findButton(*panel)->isEnabled());
    // Destroying the panel mid-search must close the outstanding connection, which the server
    // counts exactly once.
    panel.reset();
    QTRY_COMPARE_WITH_TIMEOUT(never->closed(), 1, 30000);
}

QTEST_MAIN(TestTembraEvkViewerLan)
#include "tst_tembraevkviewerlan.moc"
