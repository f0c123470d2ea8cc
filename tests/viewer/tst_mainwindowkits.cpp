// The main window with simulated kits connected: per-kit menus, stale entries, closing the
// window while kits stream, and the picture and the texts at the window's start size.
#include "displaymapping.h"
#include "evksimfixture.h"
#include "mainwindow.h"
#include "mainwindowdriver.h"
#include "panelfixture.h"
#include "startup.h"
#include "tembraevkviewerwidget.h"
#include "thermogramviewerlabel.h"
#include "thermogramviewerwidget.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QGroupBox>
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
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTextBrowser>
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
// The texts of the window's widgets that do not show whole, each with the width it has and the
// width it needs; empty when every label, button, box and title shows all of its text.
QStringList cutTexts(const QWidget *window)
{
    QStringList cut;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        // The picture has its own test; a text browser scrolls what it cannot show.
        if (!w->isVisible() || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))
            || qobject_cast<const ThermogramViewerLabel *>(w) || qobject_cast<const QTextBrowser *>(w))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        int needed = -1;
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            if (!label->text().isEmpty())
                needed = label->sizeHint().width();
        } else if (const auto *button = qobject_cast<const QPushButton *>(w)) {
            // The style widens text buttons to 80 pixels; what counts is the text in the button.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            if (!button->text().isEmpty())
                needed = button->width() - contents.width() + fm.horizontalAdvance(button->text());
        } else if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w)
                   || qobject_cast<const QAbstractSpinBox *>(w)) {
            // Check and radio boxes and tool buttons by their text; lists by their widest entry,
            // number boxes by their widest value.
            needed = w->sizeHint().width();
        } else if (const auto *line = qobject_cast<const QLineEdit *>(w)) {
            // The line edit's hint is 17 x's wide plus its frame and margins.
            const int frame = line->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
            if (!line->text().isEmpty())
                needed = frame + fm.horizontalAdvance(line->text());
        } else if (const auto *box = qobject_cast<const QGroupBox *>(w)) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.textAlignment = box->alignment();
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            if (box->isCheckable())
                option.subControls |= QStyle::SC_GroupBoxCheckBox;
            const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            if (!box->title().isEmpty() && !box->rect().contains(title))
                needed = title.width();
        }
        if (needed > w->width())
            cut << QStringLiteral("%1 %2 wide, needs %3").arg(w->objectName()).arg(w->width()).arg(needed);
    }
    return cut;
}

// Nothing outside the box hides any of it, neither its window's edge nor another widget. What its
// own children cover counts as shown: an opaque child leaves the box's visible region, as it
// paints that part itself.
bool shownWhole(const QWidget *box)
{
    QRegion shown = box->visibleRegion();
    for (const QWidget *child : box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            shown += child->visibleRegion().translated(child->pos());
    }
    return shown == QRegion(box->rect());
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

    // The window as the program starts it: its fonts and settings, shown at its own start size.
    static void startAsTheProgram(MainWindow &window)
    {
        applyProgramSettings(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Lists size themselves to their entries once shown, and the window follows.
        QSize before;
        for (int round = 0; round < 10 && window.size() != before; ++round) {
            before = window.size();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The panel lists no serial port and searches no network, whatever this machine has.
    static void withoutThisMachinesPorts(TembraEvkViewerWidget &panel)
    {
        panel.setSerialPortSource([] { return QList<SerialPortEntry>(); });
        LanKitFinder::Settings lan;
        lan.networkSource = [] { return QList<QHostAddress>(); };
        panel.setLanFinderSettings(lan);
        QVERIFY(clickPanelButton(&panel, QStringLiteral("toolButton_RefreshSerialPorts")));
    }

private slots:
    void wholePictureAtTheStartSize_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("turns");
        const struct
        {
            const char *profile;
            QSize frame;
        } kits[] = {{"80x62", {80, 62}}, {"160x120", {160, 120}}, {"50x50", {50, 50}}};
        for (const auto &kit : kits)
            for (int turns = 0; turns < 4; ++turns)
                QTest::addRow("%s turned %d degrees", kit.profile, turns * 90)
                    << QString::fromLatin1(kit.profile) << kit.frame << turns;
    }

    // At the window's start size every kit's picture shows whole, upright and turned, and the
    // boxes under it keep their size.
    void wholePictureAtTheStartSize()
    {
        QFETCH(QString, profile);
        QFETCH(QSize, frame);
        QFETCH(int, turns);
        SimulatedKit kit(profile);
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        MainWindow window;
        startAsTheProgram(window);
        const QSize startSize = window.size();
        TembraEvkViewerWidget *panel = rowPanels(window).first();
        withoutThisMachinesPorts(*panel);
        // What the picture looks like, not when the pacer sends: the commands go out promptly.
        PromptPacing pacing(panel->controller()->commandPacer());
        QVERIFY(connectPanel(*panel, kit, Link::TCP));
        QVERIFY(waitUntilSettled(*panel, kit));
        for (int i = 0; i < turns; ++i)
            windowMenu(window, QStringLiteral("menuRotate_Display"))->actions().at(0)->trigger();

        const auto *display = panel->findChild<ThermogramViewerWidget *>(QStringLiteral("widget_thermogramviewer"));
        const ThermogramViewerLabel *label = display->imageLabel();
        QCOMPARE(int(label->rotation()), turns);
        const QSize blocks = DisplayMapping::displayBlocks(label->rotation(), frame.width(), frame.height());
        // Pictures made at the display's last choice have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(label->windowMultiplier() >= 1
                                     && label->pixmap(Qt::ReturnByValue).size() == blocks * int(label->windowMultiplier()),
                                 30000);
        // The window is as large as the program made it, only grown for the TCP/IP controls.
        QCOMPARE(window.size(), startSize.expandedTo(window.minimumSize()));
        const auto *imageBox = display->findChild<QGroupBox *>(QStringLiteral("groupBox_Image"));
        const auto *info = display->findChild<QGroupBox *>(QStringLiteral("groupBox_ImageInfoAtTarget"));
        const auto *die = display->findChild<QGroupBox *>(QStringLiteral("groupBox_BasicDieInfo"));
        const auto whole = [&] {
            return label->size() == label->pixmap(Qt::ReturnByValue).size()
                   && imageBox->contentsRect().contains(label->geometry())
                   && label->visibleRegion() == QRegion(label->rect())
                   && info->height() >= info->minimumSizeHint().height() && shownWhole(info)
                   && die->height() >= die->minimumSizeHint().height() && shownWhole(die);
        };
        // Whole once the image box has laid out the picture of the new size.
        QTRY_VERIFY_WITH_TIMEOUT(whole(), 30000);
    }

    // Every label, button, box and title shows its whole text at the start size: with the serial
    // port list, with a kit connected over TCP/IP, and with a second panel added.
    void textsWholeAtTheStartSize()
    {
        SimulatedKit kit(QStringLiteral("160x120"));
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        MainWindow window;
        startAsTheProgram(window);
        // The start size holds what the window's layout asks for.
        QVERIFY(window.width() >= window.sizeHint().width());
        QVERIFY(window.height() >= window.sizeHint().height());
        TembraEvkViewerWidget *panel = rowPanels(window).first();
        withoutThisMachinesPorts(*panel);
        QCOMPARE(formChild<QComboBox>(panel, "comboBox_SerialPortList")->currentText(),
                 QStringLiteral("No suitable port found!"));
        QCOMPARE(cutTexts(&window), QStringList());

        QVERIFY(connectPanel(*panel, kit, Link::TCP));
        QVERIFY(waitUntilSettled(*panel, kit));
        QCOMPARE(formChild<QLineEdit>(panel, "lineEdit_ipaddr")->text(), kit.sim().tcpHostPort());
        QTRY_COMPARE_WITH_TIMEOUT(cutTexts(&window), QStringList(), 30000);

        windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        QCOMPARE(panels.size(), 2);
        withoutThisMachinesPorts(*panels.at(1));
        QTRY_VERIFY_WITH_TIMEOUT(panels.at(1)->isVisible(), 30000);
        // The row settles once the new panel is laid out.
        QTRY_COMPARE_WITH_TIMEOUT(cutTexts(&window), QStringList(), 30000);
        QVERIFY(panels.at(0)->width() >= panels.at(0)->minimumSizeHint().width());
        QVERIFY(panels.at(1)->width() >= panels.at(1)->minimumSizeHint().width());
    }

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
