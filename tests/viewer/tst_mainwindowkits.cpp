// The main window with simulated kits connected: per-kit menus, stale entries, and closing the
// window while kits stream.
#include "evksimfixture.h"
#include "mainwindow.h"
#include "mainwindowdriver.h"
#include "panelfixture.h"
#include "tembraevkviewerwidget.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tembratest;

namespace {
const char *const kPerKitMenus[] = {"menuFilp_Display", "menuRotate_Display", "menuLife_Detection",
                                    "menuRegister_ReadWrite", "menuTest_Mode", "menuDeadpixel_mode"};

// The kit's last write to the capture register, "" when none came.
QByteArray lastCaptureWrite(SimulatedKit &kit)
{
    const QVector<tembrasim::ReceivedMessage> writes = kit.writesTo("B1");
    return writes.isEmpty() ? QByteArray() : writes.last().data;
}
// A simulated kit as a program of its own on a loopback port of its choosing.
class KitProgram
{
public:
    explicit KitProgram(const QString &profile)
    {
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&mProcess, &QProcess::readyReadStandardOutput, [this] { readLines(); });
        mProcess.start(QStringLiteral(TEMBRA_BINARY_DIR "/simulator/tembra-kit-sim"),
                       {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--profile"), profile,
                        QStringLiteral("--exit-on-eof")});
        const bool settled =
            QTest::qWaitFor([this] { return !mAddress.isEmpty() || mProcess.state() == QProcess::NotRunning; }, 30000);
        Q_UNUSED(settled) // ready() tells
    }
    ~KitProgram()
    {
        mProcess.closeWriteChannel(); // ends it
        if (!mProcess.waitForFinished(30000))
            mProcess.kill();
    }

    bool ready() const { return !mAddress.isEmpty(); }
    QString address() const { return mAddress; }
    QByteArray output() const { return mOutput; }
    // Data of the last write to the capture register, "" when none came.
    QByteArray lastCaptureWrite() const { return mLastCaptureWrite; }

private:
    void readLines()
    {
        mOutput += mProcess.readAllStandardOutput();
        int end;
        while ((end = mOutput.indexOf('\n', mParsed)) >= 0) {
            const QJsonObject line = QJsonDocument::fromJson(mOutput.mid(mParsed, end - mParsed)).object();
            mParsed = end + 1;
            if (line.value(QStringLiteral("ready")).toBool())
                mAddress = line.value(QStringLiteral("tcp")).toString();
            const QString data = line.value(QStringLiteral("data")).toString();
            if (line.value(QStringLiteral("cmd")).toString() == QLatin1String("WREG") && data.startsWith(QLatin1String("B1")))
                mLastCaptureWrite = data.toLatin1();
        }
    }

    QProcess mProcess;
    QByteArray mOutput;
    int mParsed = 0;
    QString mAddress;
    QByteArray mLastCaptureWrite;
};

} // namespace

class TestMainWindowKits : public QObject
{
    Q_OBJECT

private:
    PrivateSettings mSettings; // user settings stores in a folder of the test

    static QString address(SimulatedKit &kit)
    {
        return kit.sim().tcpHostPort();
    }

    // Two panels, each connected to its own kit and streaming.
    static void connectTwo(MainWindow &window, SimulatedKit &a, SimulatedKit &b)
    {
        windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        QCOMPARE(panels.size(), 2);
        QVERIFY(connectPanel(*panels.at(0), a, Link::TCP));
        QVERIFY(connectPanel(*panels.at(1), b, Link::TCP));
        QVERIFY(waitUntilSettled(*panels.at(0), a));
        QVERIFY(waitUntilSettled(*panels.at(1), b));
    }

private slots:
    void menusListConnectedKitsInRowOrder()
    {
        SimulatedKit a(QStringLiteral("80x62"));
        SimulatedKit b(QStringLiteral("160x120"));
        QVERIFY2(a.ok() && b.ok(), qPrintable(a.error() + b.error()));
        MainWindow window;
        window.show();
        connectTwo(window, a, b);
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        QCOMPARE(panels.at(0)->getPortName(), address(a));
        QCOMPARE(panels.at(1)->getPortName(), address(b));

        for (const char *name : kPerKitMenus) {
            QMenu *menu = windowMenu(window, QLatin1String(name));
            QCOMPARE(menuTexts(menu), QStringList({address(a), address(b)}));
            const QList<QAction *> entries = menu->actions();
            const bool checkable = qstrcmp(name, "menuTest_Mode") == 0 || qstrcmp(name, "menuDeadpixel_mode") == 0;
            for (QAction *entry : entries) {
                QVERIFY(entry->isEnabled());
                QCOMPARE(entry->isCheckable(), checkable);
                QVERIFY(!entry->isChecked());
            }
        }

        // An entry acts on its own panel.
        QSignalSpy flipA(panels.at(0), &TembraEvkViewerWidget::thermogramFlip);
        QSignalSpy flipB(panels.at(1), &TembraEvkViewerWidget::thermogramFlip);
        windowMenu(window, QStringLiteral("menuFilp_Display"))->actions().at(1)->trigger();
        QCOMPARE(flipA.count(), 0);
        QCOMPARE(flipB.count(), 1);
        QSignalSpy turnA(panels.at(0), &TembraEvkViewerWidget::thermogramRotate);
        windowMenu(window, QStringLiteral("menuRotate_Display"))->actions().at(0)->trigger();
        QCOMPARE(turnA.count(), 1);

        // Test mode of the second kit: the menus are rebuilt with its entry checked.
        windowMenu(window, QStringLiteral("menuTest_Mode"))->actions().at(1)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(panels.at(1)->getIsTestMode(), 30000);
        QList<QAction *> test = windowMenu(window, QStringLiteral("menuTest_Mode"))->actions();
        QCOMPARE(test.size(), 2);
        QVERIFY(!test.at(0)->isChecked());
        QVERIFY(test.at(1)->isChecked());
        windowMenu(window, QStringLiteral("menuDeadpixel_mode"))->actions().at(0)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(panels.at(0)->getIsDeadPixelMode(), 30000);
        QList<QAction *> dead = windowMenu(window, QStringLiteral("menuDeadpixel_mode"))->actions();
        QVERIFY(dead.at(0)->isChecked());
        QVERIFY(!dead.at(1)->isChecked());
        QCOMPARE(panels.at(1)->getIsTestMode(), windowMenu(window, QStringLiteral("menuTest_Mode"))->actions().at(1)->isChecked());

        // Disconnecting one kit leaves only the other in every menu.
        QVERIFY(clickPanelButton(panels.at(0), QStringLiteral("pushButton_Connect")));
        QTRY_VERIFY_WITH_TIMEOUT(!panels.at(0)->isConnected(), 30000);
        for (const char *name : kPerKitMenus)
            QTRY_COMPARE_WITH_TIMEOUT(menuTexts(windowMenu(window, QLatin1String(name))), QStringList({address(b)}), 30000);
        QVERIFY(panels.at(0)->getPortName().isEmpty());
    }

    // Entries keep the order of the last rebuild; an entry whose panel has gone does nothing.
    void staleEntries()
    {
        SimulatedKit a(QStringLiteral("80x62"));
        SimulatedKit b(QStringLiteral("80x62"));
        QVERIFY(a.ok() && b.ok());
        MainWindow window;
        window.show();
        connectTwo(window, a, b);
        QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        TembraEvkViewerWidget *second = panels.at(1);

        QVERIFY(clickPanelButton(panels.at(0), QStringLiteral("toolButton_MoveWidgetRight")));
        QCOMPARE(rowPanels(window).at(0), second);
        QMenu *rotate = windowMenu(window, QStringLiteral("menuRotate_Display"));
        QCOMPARE(menuTexts(rotate), QStringList({address(a), address(b)}));

        QPointer<QAction> entryOfA = rotate->actions().at(0);
        QPointer<TembraEvkViewerWidget> panelA = panels.at(0);
        QVERIFY(clickPanelButton(panelA, QStringLiteral("toolButton_CloseWidget")));
        QTRY_VERIFY_WITH_TIMEOUT(panelA.isNull(), 30000);
        // The closed panel's kit was told to stop.
        QTRY_COMPARE_WITH_TIMEOUT(lastCaptureWrite(a), QByteArray("B100"), 30000);
        QSignalSpy turned(second, &TembraEvkViewerWidget::thermogramRotate);
        if (entryOfA)
            entryOfA->trigger();
        QCOMPARE(turned.count(), 0);
        QCOMPARE(rowPanels(window), QList<TembraEvkViewerWidget *>({second}));
    }

    // Closing the window closes every panel: each kit gets its stop frame, the tool windows
    // close, and no window is left to keep the event loop running. The kits run as programs of
    // their own, so they read what arrives while this process is busy closing.
    void closingTheWindowStopsEveryKit()
    {
        KitProgram a(QStringLiteral("80x62"));
        KitProgram b(QStringLiteral("160x120"));
        QVERIFY2(a.ready(), a.output().constData());
        QVERIFY2(b.ready(), b.output().constData());
        auto *window = new MainWindow;
        window->show();
        windowAction(*window, QStringLiteral("action_AddToRight"))->trigger();
        const QList<TembraEvkViewerWidget *> panels = rowPanels(*window);
        QCOMPARE(panels.size(), 2);
        for (int i = 0; i < 2; ++i) {
            TembraEvkViewerWidget *panel = panels.at(i);
            chooseInterface(*panel, 1);
            typeInto(formChild<QLineEdit>(panel, "lineEdit_ipaddr"), (i == 0 ? a : b).address());
            QTest::mouseClick(formChild<QPushButton>(panel, "pushButton_Connect"), Qt::LeftButton);
            QVERIFY(panel->isConnected());
        }
        QTRY_VERIFY_WITH_TIMEOUT(a.lastCaptureWrite() == "B103" && b.lastCaptureWrite() == "B103", 30000);
        QTRY_VERIFY_WITH_TIMEOUT(formChild<QLabel>(panels.at(0), "label_FpsDisplay")->text() != QLatin1String("N/A")
                                     && formChild<QLabel>(panels.at(1), "label_FpsDisplay")->text()
                                            != QLatin1String("N/A"),
                                 30000);
        panels.at(1)->showRegisterReadWriteMenu();
        panels.at(0)->showLifeDetectionWindow();
        windowAction(*window, QStringLiteral("action_ShowMerged"))->trigger();
        int visible = 0;
        const QWidgetList before = QApplication::topLevelWidgets();
        for (const QWidget *w : before)
            visible += w->isVisible() ? 1 : 0;
        QCOMPARE(visible, 4);

        // The event loop ends by itself once the window is closed; the watchdog only keeps a
        // failure from hanging the run.
        QTimer::singleShot(0, window, [window] { window->close(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        watchdog.start(120000);
        QCOMPARE(QApplication::exec(), 0);
        watchdog.stop();
        QTRY_VERIFY_WITH_TIMEOUT(a.lastCaptureWrite() == "B100" && b.lastCaptureWrite() == "B100", 30000);
        const QWidgetList after = QApplication::topLevelWidgets();
        for (const QWidget *w : after)
            QVERIFY2(!w->isVisible(), w->metaObject()->className());
        QVERIFY(rowPanels(*window).isEmpty());
        delete window;
    }
};

QTEST_MAIN(TestMainWindowKits)
#include "tst_mainwindowkits.moc"
