// The LAN finder on its own, on loopback: plain listeners and simulated kits bound to 127.77.N.x
// as the kits, reached through the network list, probe port and information address it is given.

#include "kitsimulator.h"
#include "lankits.h"
#include "lankitfinder.h"

#include <QHostAddress>
#include <QStringList>
#include <QtTest>

#include <memory>

using namespace tembratest;
using tembrasim::KitSimulator;

// QHostAddress has to be a metatype before QList<QHostAddress> can be a test column, as it is in
// noNetworkToSearch_data.
Q_DECLARE_METATYPE(QHostAddress)

namespace {

// What a finder announced, in order: "found <address>" and "finished".
class Announcements : public QObject
{
public:
    // The connections belong to this object, so they end when it goes out of scope; events keeps
    // every signal in the order it arrived.
    explicit Announcements(LanKitFinder &finder)
    {
        connect(&finder, &LanKitFinder::kitFound, this, [this](const QString &ip) { events << "found " + ip; });
        connect(&finder, &LanKitFinder::searchFinished, this, [this] { events << QStringLiteral("finished"); });
    }
    // search() compares this count before and after a start, so one Announcements can follow
    // several searches in a row.
    int finished() const { return events.count(QStringLiteral("finished")); }
    // Cuts the 6 characters of "found " off each found event, leaving the address.
    QStringList found() const
    {
        QStringList hosts;
        for (const QString &event : events) {
            if (event.startsWith(QLatin1String("found ")))
                hosts << event.mid(6);
        }
        // The hosts answer in no fixed order, so the list is sorted before it is compared.
        hosts.sort();
        return hosts;
    }

    // The raw log of both kinds of event, unsorted; tests compare it whole to check order and that
    // nothing came after "finished".
    QStringList events;
};

// Starts a search and waits until it has ended.
bool search(LanKitFinder &finder, Announcements &heard)
{
    // Counting before the start keeps a "finished" from an earlier search from ending this wait.
    const int before = heard.finished();
    // A start that is refused begins no search, so there is nothing to wait for and false goes
    // back to the caller.
    if (!finder.start())
        return false;
    // Runs the event loop for up to 120000 ms; false on time-out makes the caller's QVERIFY fail.
    return QTest::qWaitFor([&] { return heard.finished() > before; }, 120000);
}

// A valid information document of exactly `size` bytes; the host name takes up the rest.
QByteArray documentOfSize(int size)
{
    // Measures what the document takes around an empty host name.
    const QByteArray frame = mcuDocument("{\"hostname\":\"\"}");
    // Padding the host name with size - frame.size() 'k' bytes makes the whole document size
    // bytes. For example, with a 40-byte frame and size 100, the host name is 60 'k'. A size
    // smaller than the frame does not fit.
    return mcuDocument("{\"hostname\":\"" + QByteArray(size - frame.size(), 'k') + "\"}");
}

} // namespace

class TestLanKitFinder : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAreTheProgramsOwn();
    void documentDecidesTheListing_data();
    void documentDecidesTheListing();
    void scannersCoverOneTo255();
    void eachNetworkIsSearchedOnce();
    void noNetworkToSearch_data();
    void noNetworkToSearch();
    void onlyTheAnsweringHostIsAsked_data();
    void onlyTheAnsweringHostIsAsked();
    void outstandingRequestHoldsTheEnd();
    void infoTimeoutEndsTheSearch();
    void secondSearchStartsAgain();
};

void TestLanKitFinder::defaultsAreTheProgramsOwn()
{
    // Default-constructed: none of these values are set by the test.
    const LanKitFinder::Settings settings;
    // The default network source is a callable that is not empty.
    QVERIFY(settings.networkSource);
    QCOMPARE(settings.probePort, quint16(3333));
    QCOMPARE(settings.infoUrlTemplate, QStringLiteral("http://%1/info"));
    QCOMPARE(settings.probeTimeoutMs, 500);
    QCOMPARE(settings.infoTimeoutMs, 2000);
}

void TestLanKitFinder::documentDecidesTheListing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("listed");

    // Only a host name that is a non-empty string is listed; the rows below change one thing at a
    // time from this one.
    QTest::newRow("host name") << mcuDocument("{\"hostname\":\"kit\"}") << true;
    QTest::newRow("empty host name") << mcuDocument("{\"hostname\":\"\"}") << false;
    QTest::newRow("host name a number") << mcuDocument("{\"hostname\":7}") << false;
    QTest::newRow("no host name") << mcuDocument("{\"ssid\":\"lab\"}") << false;
    QTest::newRow("member a text") << mcuDocument("\"kit-as-text\"") << false;
    // Written out by hand instead of through mcuDocument: a host name under wifi_config alone is
    // not enough to be listed.
    QTest::newRow("member missing") << QByteArray("{\"wifi_config\":{\"hostname\":\"kit\"}}") << false;
    QTest::newRow("root an array") << QByteArray("[" + mcuDocument("{\"hostname\":\"kit\"}") + "]") << false;
    QTest::newRow("no JSON") << QByteArray("wifi_config_mcu hostname kit") << false;
    // The limit counts: a body of exactly kInfoBodyLimit bytes is listed, and one byte more is
    // refused although its host name is valid.
    QTest::newRow("at the size limit") << documentOfSize(int(LanKitFinder::kInfoBodyLimit)) << true;
    QTest::newRow("a byte over the limit") << documentOfSize(int(LanKitFinder::kInfoBodyLimit) + 1) << false;
}

void TestLanKitFinder::documentDecidesTheListing()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, listed);

    // The fixed host counts each request for its document, so the test can tell probing apart from
    // asking.
    LanKits lan;
    FixedInfoServer *host = lan.addFixedHost("127.77.30.5", body);
    QVERIFY(host);
    // The finder's own network address is given, not the kit's; the whole .30 network is probed
    // from it.
    LanKitFinder finder(lan.settings({QHostAddress("127.77.30.1")}));
    Announcements heard(finder);
    QVERIFY(search(finder, heard));

    // The document is fetched exactly once whatever it holds, so the rows differ only in what is
    // done with the body.
    QCOMPARE(host->requests(), 1);
    QCOMPARE(heard.found(), listed ? QStringList{"127.77.30.5"} : QStringList{});
    QCOMPARE(finder.foundCount(), listed ? 1 : 0);
    // No "found" comes after "finished".
    QCOMPARE(heard.events.constLast(), QStringLiteral("finished"));
    QCOMPARE(heard.finished(), 1);
    QVERIFY(!finder.isSearching());
}

// Scanner i probes i x 17 + 1 to i x 17 + 17: host number 0 is never probed, 255 is.
void TestLanKitFinder::scannersCoverOneTo255()
{
    LanKits lan;
    // The numbers sit at the edges of the scanners' ranges: 17 = 0 x 17 + 17 ends scanner 0 and 18
    // starts scanner 1; 238 = 13 x 17 + 17 ends scanner 13 and 239 starts scanner 14, which ends
    // at 14 x 17 + 17 = 255.
    const QList<int> numbers{0, 1, 17, 18, 34, 35, 238, 239, 255};
    QList<FixedInfoServer *> hosts;
    for (int n : numbers) {
        hosts << lan.addFixedHost(QStringLiteral("127.77.31.%1").arg(n), mcuDocument("{\"hostname\":\"kit\"}"));
        QVERIFY(hosts.constLast());
    }
    // The finder's own host number, 200, does not narrow the range that is probed.
    LanKitFinder finder(lan.settings({QHostAddress("127.77.31.200")}));
    Announcements heard(finder);
    QVERIFY(search(finder, heard));

    QStringList expected;
    for (int i = 0; i < numbers.size(); ++i) {
        // Exactly one request per host other than 0: no two scanners share a host, and none is
        // skipped.
        QCOMPARE(hosts.at(i)->requests(), numbers.at(i) == 0 ? 0 : 1);
        if (numbers.at(i) != 0)
            expected << QStringLiteral("127.77.31.%1").arg(numbers.at(i));
    }
    expected.sort();
    QCOMPARE(heard.found(), expected);
    QCOMPARE(finder.foundCount(), expected.size());
    // Every scanner's run has ended before the single "finished".
    QCOMPARE(finder.finishedRuns(), LanKitFinder::kScannerCount);
    QCOMPARE(heard.events.constLast(), QStringLiteral("finished"));
    QCOMPARE(heard.finished(), 1);
}

// Two addresses on one network make one set of runs; an IPv6 address makes none.
void TestLanKitFinder::eachNetworkIsSearchedOnce()
{
    LanKits lan;
    // Each kit sits on its own network, .32 and .33.
    KitSimulator *a = lan.addKit("127.77.32.9", "kit-a");
    KitSimulator *b = lan.addKit("127.77.33.250", "kit-b");
    QVERIFY(a && b);
    // .32 appears twice, with ::1 between; this yields 2 x kScannerCount runs, so the duplicate
    // and the IPv6 address add no runs.
    LanKitFinder finder(lan.settings(
        {QHostAddress("127.77.32.1"), QHostAddress("::1"), QHostAddress("127.77.33.1"), QHostAddress("127.77.32.2")}));
    Announcements heard(finder);
    QVERIFY(search(finder, heard));

    QCOMPARE(heard.found(), (QStringList{"127.77.32.9", "127.77.33.250"}));
    QCOMPARE(finder.finishedRuns(), 2 * LanKitFinder::kScannerCount);
    // Despite the duplicate address, each kit is asked only once.
    QCOMPARE(a->httpRequestCount(), 1);
    QCOMPARE(b->httpRequestCount(), 1);
    QCOMPARE(heard.finished(), 1);
}

void TestLanKitFinder::noNetworkToSearch_data()
{
    QTest::addColumn<QList<QHostAddress>>("networks");
    // An empty list and a list of IPv6 addresses alone both leave no network to probe.
    QTest::newRow("none") << QList<QHostAddress>{};
    QTest::newRow("IPv6 only") << QList<QHostAddress>{QHostAddress("::1"), QHostAddress("fe80::1")};
}

void TestLanKitFinder::noNetworkToSearch()
{
    QFETCH(QList<QHostAddress>, networks);
    LanKitFinder::Settings settings;
    // Only the network source is replaced; no LanKits is needed because nothing is probed.
    settings.networkSource = [networks] { return networks; };
    LanKitFinder finder(settings);
    Announcements heard(finder);
    // The refusal is immediate: start returns false and the finder is not searching.
    QVERIFY(!finder.start());
    QVERIFY(!finder.isSearching());
    // Lets any queued signal arrive, so that a late "finished" would show up in the check below.
    QCoreApplication::processEvents();
    QVERIFY(heard.events.isEmpty());
    QCOMPARE(finder.finishedRuns(), 0);
}

void TestLanKitFinder::onlyTheAnsweringHostIsAsked_data()
{
    // "PORT" stands for the information port.
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<bool>("asked");
    // %1 becomes the probed address; only when it is the URL's host is the kit asked for its
    // document.
    QTest::newRow("the answering host") << "http://%1:PORT/info" << true;
    QTest::newRow("another host") << "http://127.77.36.99:PORT/info?host=%1" << false;
    QTest::newRow("address as user name") << "http://%1@127.77.36.99:PORT/info" << false;
    QTest::newRow("address in the path") << "http://127.77.36.99:PORT/%1/info" << false;
}

void TestLanKitFinder::onlyTheAnsweringHostIsAsked()
{
    QFETCH(QString, urlTemplate);
    QFETCH(bool, asked);

    LanKits lan;
    const QByteArray document = mcuDocument("{\"hostname\":\"kit\"}");
    FixedInfoServer *kit = lan.addFixedHost("127.77.34.5", document);
    // On a network the search does not probe, so only a URL pointing there can reach it.
    FixedInfoServer *elsewhere = lan.addFixedHost("127.77.36.99", document);
    QVERIFY(kit && elsewhere);
    LanKitFinder::Settings settings = lan.settings({QHostAddress("127.77.34.1")});
    // A copy is changed, because replace works in place and the fetched template is const;
    // httpPort is the port the fixed hosts serve on.
    settings.infoUrlTemplate = QString(urlTemplate).replace(QLatin1String("PORT"), QString::number(lan.httpPort()));
    LanKitFinder finder(settings);
    Announcements heard(finder);
    QVERIFY(search(finder, heard));

    QCOMPARE(kit->requests(), asked ? 1 : 0);
    // The host the URL names is never reached in any row, so no request is sent to a host other
    // than the one probed.
    QCOMPARE(elsewhere->requests(), 0);
    QCOMPARE(heard.found(), asked ? QStringList{"127.77.34.5"} : QStringList{});
    QCOMPARE(heard.finished(), 1);
}

// Every run has ended, but a request is still out: the search goes on, and its counts stay.
// Destroying the finder then drops the request without a word.
void TestLanKitFinder::outstandingRequestHoldsTheEnd()
{
    LanKits lan;
    // silent accepts the request but sends no document, so only the time-out or the finder's end
    // can close the request.
    FixedInfoServer *silent = lan.addFixedHost("127.77.35.3", mcuDocument("{\"hostname\":\"kit\"}"), 0, true);
    QVERIFY(silent);
    QVERIFY(lan.addKit("127.77.35.200", "kit-b"));
    LanKitFinder::Settings settings = lan.settings({QHostAddress("127.77.35.1")});
    // Ten minutes, far past every wait in the test, so the request cannot time out here.
    settings.infoTimeoutMs = 600000;
    // Held in a unique_ptr so the finder can be destroyed in the middle of a search.
    auto finder = std::make_unique<LanKitFinder>(settings);
    Announcements heard(*finder);
    QVERIFY(finder->start());
    // Waits for all runs to end, for kit-b to be found, and for silent to have its request.
    QTRY_VERIFY_WITH_TIMEOUT(finder->finishedRuns() == LanKitFinder::kScannerCount && finder->foundCount() == 1
                                 && silent->requests() == 1,
                             120000);
    QVERIFY(finder->isSearching());
    // While the search goes on, clearCounts leaves both counts as they are.
    finder->clearCounts();
    QCOMPARE(finder->foundCount(), 1);
    QCOMPARE(finder->finishedRuns(), LanKitFinder::kScannerCount);
    // kit-b has been found, but no "finished" has come, because the request to silent is still
    // out.
    QCOMPARE(heard.events, QStringList{"found 127.77.35.200"});

    finder.reset();
    // Destroying the finder closes the connection: the server sees exactly one close.
    QTRY_COMPARE_WITH_TIMEOUT(silent->closed(), 1, 30000);
    // Nothing more is announced, neither "found" nor "finished".
    QCOMPARE(heard.events, QStringList{"found 127.77.35.200"});
}

// A document that never comes ends with the information time-out, and the search with it. (On a
// busy machine the short time-out may end the request before the server has seen it, so only the
// end of the search is checked.)
void TestLanKitFinder::infoTimeoutEndsTheSearch()
{
    LanKits lan;
    QVERIFY(lan.addFixedHost("127.77.37.3", mcuDocument("{\"hostname\":\"kit\"}"), 0, true));
    LanKitFinder::Settings settings = lan.settings({QHostAddress("127.77.37.1")});
    // 100 ms, short enough that the search ends within the test.
    settings.infoTimeoutMs = 100;
    LanKitFinder finder(settings);
    Announcements heard(finder);
    QVERIFY(search(finder, heard));
    // Only "finished": a document that never came lists nothing.
    QCOMPARE(heard.events, QStringList{"finished"});
    QCOMPARE(finder.foundCount(), 0);
    QVERIFY(!finder.isSearching());
}

void TestLanKitFinder::secondSearchStartsAgain()
{
    LanKits lan;
    KitSimulator *kit = lan.addKit("127.77.38.9", "kit-a");
    QVERIFY(kit);
    LanKitFinder finder(lan.settings({QHostAddress("127.77.38.1")}));
    Announcements heard(finder);
    QVERIFY(search(finder, heard));
    QCOMPARE(finder.foundCount(), 1);

    // Once a search is over, clearCounts zeroes both counts.
    finder.clearCounts();
    QCOMPARE(finder.foundCount(), 0);
    QCOMPARE(finder.finishedRuns(), 0);

    QVERIFY(search(finder, heard));
    QCOMPARE(finder.foundCount(), 1);
    QCOMPARE(finder.finishedRuns(), LanKitFinder::kScannerCount);
    // The second search fetches the document again instead of reusing the first answer.
    QCOMPARE(kit->httpRequestCount(), 2);
    // The same Announcements holds both searches' events, in order.
    QCOMPARE(heard.events, (QStringList{"found 127.77.38.9", "finished", "found 127.77.38.9", "finished"}));

    // Gone from the network, the kit is not found again.
    kit->close();
    // The search still finishes; foundCount 0 shows that each search builds its list anew.
    QVERIFY(search(finder, heard));
    QCOMPARE(finder.foundCount(), 0);
    // Three searches in all, each ending with one "finished".
    QCOMPARE(heard.finished(), 3);
}

QTEST_GUILESS_MAIN(TestLanKitFinder)
#include "tst_lankitfinder.moc"
