// Loading an ini file through "Load .ini file", with the file dialog's answer injected, and what
// the loaded values do to the panels, also to one added later.
// The panels that talk to a kit send their commands as soon as it has answered the one before:
// the tests wait for what reaches the kit, not for the pacer's clock.
#include "logcapture.h"
#include "mainwindow.h"
#include "mainwindowdriver.h"
#include "panelfixture.h"
#include "recorder.h"
#include "tembraevk.h"
#include "tembraevkviewerwidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

using libtembraqt5::IniParameters;
using namespace tembratest;


class TestMainWindowIni : public QObject
{
    Q_OBJECT

private:
    PrivateSettings mSettings; // user settings stores in a folder of the test
    // Holds the files written by the tests; it lives for the whole test object, so paths stay
    // valid between loads.
    QTemporaryDir mFiles;

    QString writeFile(const QString &name, const QByteArray &text)
    {
        // The name is taken relative to mFiles.
        const QString path = mFiles.filePath(name);
        QFile f(path);
        // A failed open or a short write stops the whole run through qFatal.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A file whose whole path has exactly the given length.
    QString pathOfLength(int length)
    {
        // For example, with a 40-character folder the prefix is 41 characters, and a length of 55
        // leaves a stem of 55 - 41 - 4 = 10 'x' before ".ini".
        const QString prefix = mFiles.path() + QLatin1Char('/');
        const int stem = length - prefix.size() - 4;
        // A folder too long for the requested length leaves no room for a stem, and the run stops.
        if (stem < 1)
            qFatal("temporary folder too long for a %d-character path", length);
        const QString path = prefix + QString(stem, QLatin1Char('x')) + QStringLiteral(".ini");
        Q_ASSERT(path.size() == length);
        // writeFile wants a name relative to mFiles, so the prefix is cut off again.
        return writeFile(path.mid(prefix.size()), "gain=2\n");
    }

    static QString storedIniPath()
    {
        // Reads ini_file_path from the user-scope native settings under these names; init() clears
        // the same store before every test.
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvane"),
                         QStringLiteral("TembraEvkViewer"))
            .value(QStringLiteral("ini_file_path"))
            .toString();
    }

    // The status bar's path labels: there is to be one, once a file was loaded.
    static QList<QLabel *> statusLabels(const MainWindow &window)
    {
        // The path label is whatever QLabel of the status bar is not the problem label.
        QList<QLabel *> labels = window.statusBar()->findChildren<QLabel *>();
        // problemLabel may be nullptr; removing nullptr from a list of real labels removes
        // nothing.
        labels.removeAll(problemLabel(window));
        return labels;
    }

    // What of the loaded file was not usable, below the path; nullptr before the first load.
    static QLabel *problemLabel(const MainWindow &window)
    {
        return window.statusBar()->findChild<QLabel *>(QStringLiteral("label_IniProblems"));
    }

    static QString shownProblems(const MainWindow &window)
    {
        const QLabel *label = problemLabel(window);
        // A hidden label counts as no report, so an empty result means either no label yet or
        // nothing to report.
        return label && !label->isHidden() ? label->text() : QString();
    }

    static void load(MainWindow &window, const QString &answer)
    {
        // The injected chooser stands in for the file dialog; an empty answer plays a cancelled
        // dialog.
        window.setIniFileChooser([answer] { return answer; });
        // The load happens inside trigger(), so the checks right after it see its results.
        windowAction(window, QStringLiteral("action_LoadIniFile"))->trigger();
    }

private slots:
    void initTestCase()
    {
        // Every test writes its files into this folder.
        QVERIFY(mFiles.isValid());
    }

    void init()
    {
        // Starts each test with no stored path; cancelledDialogDoesNothing relies on this.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvane"),
                  QStringLiteral("TembraEvkViewer"))
            .clear();
    }

    void values_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<float>("gain");
        QTest::addColumn<bool>("sse");
        QTest::addColumn<QString>("problems"); // what the status bar says was not usable

        // With an empty file, gain keeps 1.0 and sse_enable is false.
        QTest::newRow("empty file") << QByteArray() << 1.0f << false << "";
        // A gain that is not a number is read as 0 and reported.
        QTest::newRow("gain abc") << QByteArray("gain=abc\n") << 0.0f << false
                                  << "1 key not usable: gain";
        QTest::newRow("gain 3.5") << QByteArray("gain=3.5\n") << 3.5f << false << "";
        // "False", "0" and "yes" are all taken as shown here, without being reported.
        QTest::newRow("sse False") << QByteArray("sse_enable=False\n") << 1.0f << false << "";
        QTest::newRow("sse 0") << QByteArray("sse_enable=0\n") << 1.0f << false << "";
        QTest::newRow("sse yes") << QByteArray("sse_enable=yes\n") << 1.0f << true << "";
        QTest::newRow("stray section line") << QByteArray("gain=3.5\n[x\nsse_enable=yes\n") << 3.5f << true
                                            << "line 2 skipped";
        // temp_offset=nan, 1e308 (too large for a float) and -5 are all reported, and gain becomes
        // 0. The report does not follow the file's order, and skipped lines come after the keys.
        QTest::newRow("several") << QByteArray("temp_offset=nan\ngain=1e308\n[x\nsensitivity=-5\n[y\n") << 0.0f
                                 << false
                                 << "3 keys not usable: gain, sensitivity, temp_offset; lines 3, 5 skipped";
    }

    void values()
    {
        QFETCH(QByteArray, text);
        QFETCH(float, gain);
        QFETCH(bool, sse);
        QFETCH(QString, problems);

        MainWindow window;
        // Two panels are in the row when the load happens.
        windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        // One emission per load; its first argument carries the IniParameters.
        QSignalSpy loaded(&window, &MainWindow::newIniParameters);
        const QString path = writeFile(QStringLiteral("values.ini"), text);
        // Capturing starts before the load so the line with the path is caught.
        tembratest::LogCapture log;
        load(window, path);

        QCOMPARE(loaded.count(), 1);
        const IniParameters ini = loaded.first().first().value<IniParameters>();
        QCOMPARE(ini.gain, gain);
        QCOMPARE(ini.sse_enable, sse);
        // Keys absent from the file keep their defaults: emissivity 0.97 and colormap rainbow.
        QCOMPARE(ini.emissivity, 0.97f);
        QCOMPARE(ini.colormap, QStringLiteral("rainbow"));
        QVERIFY(log.contains(QStringLiteral("iniFilePath:  \"%1\"").arg(path)));
        // The loaded path is stored in the user settings.
        QCOMPARE(storedIniPath(), path);
        const QList<QLabel *> labels = statusLabels(window);
        QCOMPARE(labels.size(), 1);
        // A path of up to 55 characters is shown whole; a longer one is shown as "..." and its
        // last 55 characters.
        QCOMPARE(labels.first()->text(), path.size() <= 55 ? path : QStringLiteral("...") + path.right(55));
        // The label has a margin of 5.
        QCOMPARE(labels.first()->margin(), 5);
        QCOMPARE(shownProblems(window), problems);
    }

    // A file with unusable keys, then one without: the second load clears the first one's report.
    void problemsOfTheLastLoad()
    {
        MainWindow window;
        load(window, writeFile(QStringLiteral("bad.ini"), "emissivity=nan\n"));
        QCOMPARE(shownProblems(window), QStringLiteral("1 key not usable: emissivity"));
        // The tooltip gives the reason for each key that could not be used.
        QCOMPARE(problemLabel(window)->toolTip(), QStringLiteral("emissivity: \"nan\" is not a number, read as 0"));
        load(window, writeFile(QStringLiteral("good.ini"), "emissivity=0.5\n"));
        // A clean load hides the report and empties the tooltip.
        QCOMPARE(shownProblems(window), QString());
        QVERIFY(problemLabel(window)->toolTip().isEmpty());
        load(window, writeFile(QStringLiteral("bad2.ini"), "[General2]\ngain=2\n"));
        // A key inside a section is reported with the section in front, as General2/gain.
        QCOMPARE(shownProblems(window), QStringLiteral("1 key not usable: General2/gain"));
        // After several loads there is still one path label, so loads replace it instead of adding
        // another.
        QCOMPARE(statusLabels(window).size(), 1);
        // The reasons, one a line, skipped lines first.
        load(window, writeFile(QStringLiteral("bad3.ini"), "otf=7\n[x\ngain=abc\n"));
        // The keys are named in this order although otf comes before gain in the file.
        QCOMPARE(shownProblems(window), QStringLiteral("2 keys not usable: gain, otf; line 2 skipped"));
        // Skipped lines come first. An otf of 7 is out of range and is read as 2.55, not as 0 like
        // a value that is not a number.
        QCOMPARE(problemLabel(window)->toolTip(),
                 QStringLiteral("line 2: \"[x\" opens no section (no \"]\"), skipped\n"
                                "gain: \"abc\" is not a number, read as 0\n"
                                "otf: 7 is out of range, read as 2.55"));
    }

    void statusText_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("whole");
        // 55 and 56 are the two sides of where the path starts to be shortened.
        QTest::newRow("55 characters") << 55 << true;
        QTest::newRow("56 characters") << 56 << false;
        QTest::newRow("120 characters") << 120 << false;
    }

    void statusText()
    {
        QFETCH(int, length);
        QFETCH(bool, whole);
        MainWindow window;
        // pathOfLength builds the whole path, folder included, to the exact length.
        const QString path = pathOfLength(length);
        QCOMPARE(path.size(), length);
        load(window, path);
        const QList<QLabel *> labels = statusLabels(window);
        QCOMPARE(labels.size(), 1);
        const QString shown = labels.first()->text();
        if (whole) {
            QCOMPARE(shown, path);
        } else {
            QCOMPARE(shown, QStringLiteral("...") + path.right(55));
            // "..." plus 55 characters gives 58.
            QCOMPARE(shown.size(), 58);
        }
    }

    void twoLoadsInARow()
    {
        MainWindow window;
        QSignalSpy loaded(&window, &MainWindow::newIniParameters);
        const QString first = writeFile(QStringLiteral("first.ini"), "gain=2\n");
        const QString second = writeFile(QStringLiteral("second.ini"), "gain=4\n");
        load(window, first);
        load(window, second);
        // Both loads emit, in the order they were made.
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(loaded.at(0).first().value<IniParameters>().gain, 2.0f);
        QCOMPARE(loaded.at(1).first().value<IniParameters>().gain, 4.0f);
        const QList<QLabel *> labels = statusLabels(window);
        QCOMPARE(labels.size(), 1);
        // The path label shows only the later file, and the stored path is the later one.
        QCOMPARE(labels.first()->text(), second);
        QCOMPARE(storedIniPath(), second);
    }

    void cancelledDialogDoesNothing()
    {
        MainWindow window;
        QSignalSpy loaded(&window, &MainWindow::newIniParameters);
        // An empty answer is a cancelled dialog.
        load(window, QString());
        QCOMPARE(loaded.count(), 0);
        QVERIFY(statusLabels(window).isEmpty());
        // Nothing is emitted, labelled or stored; the stored path is empty thanks to init().
        QVERIFY(storedIniPath().isEmpty());
    }

    void missingFile()
    {
        MainWindow window;
        QSignalSpy loaded(&window, &MainWindow::newIniParameters);
        const QString good = writeFile(QStringLiteral("good.ini"), "gain=2\n");
        // A good load first, so the test can show that a failed one leaves it standing.
        load(window, good);
        QCOMPARE(loaded.count(), 1);

        // The folder sub is never created, so this file does not exist.
        const QString missing = mFiles.filePath(QStringLiteral("sub/renamed.ini"));
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool hadParent = true;
        // The message box blocks inside load. Every 20 ms this timer looks for a visible
        // QMessageBox among the top-level windows, records what it shows and closes it with Ok so
        // that load can return. Without it, the test would hang.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            const QWidgetList all = QApplication::topLevelWidgets();
            for (QWidget *w : all) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    title = box->windowTitle();
                    text = box->text();
                    icon = box->icon();
                    hadParent = box->parentWidget() != nullptr;
                    box->done(QMessageBox::Ok);
                }
            }
        });
        closer.start(20);
        tembratest::LogCapture log;
        load(window, missing);
        // Stopped at once, so it cannot close boxes in later tests.
        closer.stop();

        QCOMPARE(title, QStringLiteral("Critical Error"));
        // The message names the chosen file's folder, sub, not the file itself.
        QCOMPARE(text, QStringLiteral("CRITICAL ERROR!\nQtGuiTembra.ini not found within directory\n%1")
                           .arg(mFiles.filePath(QStringLiteral("sub"))));
        QCOMPARE(icon, QMessageBox::Critical);
        // The box is shown with no parent widget.
        QVERIFY(!hadParent);
        // The log names the whole missing path.
        QVERIFY(log.contains(QStringLiteral("\"%1\" not found in mainwindows!").arg(missing)));
        // The previous load stands.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(storedIniPath(), good);
        QCOMPARE(statusLabels(window).size(), 1);
        QCOMPARE(statusLabels(window).first()->text(), good);
    }

    void recordHeaderReachesTheLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("addedAfterLoad");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("header");

        // Each row picks a simulated kit profile; 160x120 gives a frame 160 wide and 120 high, and
        // 80x62 one 80 wide and 62 high.
        QTest::newRow("false, panel of the load") << QByteArray("record_add_header=false\n") << false
                                                  << "160x120" << false;
        // The last two rows add a panel after the load, so the value reaches a panel that did not
        // exist at load time.
        QTest::newRow("false, panel added after") << QByteArray("record_add_header=false\n") << true
                                                  << "160x120" << false;
        QTest::newRow("true, panel added after") << QByteArray("record_add_header=true\n") << true << "80x62"
                                                 << true;
        // Without the key, no header is written.
        QTest::newRow("key absent, panel added after") << QByteArray("gain=2\n") << true << "80x62" << false;
    }

    // The key decides whether the lines of a recording carry the header block (one word per
    // frame column between the 8 leading fields and the pixels), also on a panel added later.
    void recordHeaderReachesTheLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, addedAfterLoad);
        QFETCH(QString, profile);
        QFETCH(bool, header);

        // The simulated kit runs for the whole test; if it failed to start, its error is shown.
        SimulatedKit kit(profile);
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        MainWindow window;
        window.show();
        // The load comes before any panel is added.
        load(window, writeFile(QStringLiteral("header.ini"), text));
        if (addedAfterLoad)
            windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        // The last panel is the one just added, or the only one when none was added.
        TembraEvkViewerWidget *panel = rowPanels(window).last();
        PromptPacing pacing(panel->controller()->commandPacer());
        QVERIFY(connectPanel(*panel, kit, Link::TCP));
        // The panel is settled before recording starts, so frames are already coming.
        QVERIFY(waitUntilSettled(*panel, kit));

        QTemporaryDir records;
        // The record folder is set directly, without a dialog.
        panel->recorder()->handleChosenDirectory(records.path());
        QSignalSpy frames(panel->recorder(), &Recorder::recordEmitPulseInFrames);
        auto *record = formChild<QPushButton>(panel, "pushButton_record");
        QTest::mouseClick(record, Qt::LeftButton);
        // Waits for at least three frames so the file has several lines to check.
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 30000);
        QTest::mouseClick(record, Qt::LeftButton);
        // The second click stops the recording.
        QVERIFY(!panel->recorder()->isRecording());

        const QStringList files = QDir(records.path()).entryList(QDir::Files);
        // One recording makes one file.
        QCOMPARE(files.size(), 1);
        QFile file(QDir(records.path()).filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const int width = profile == QLatin1String("160x120") ? 160 : 80;
        const int height = profile == QLatin1String("160x120") ? 120 : 62;
        // For example, 80x62 with the header gives 8 + 80 + 80 x 62 = 5048 fields, and 160x120
        // without it gives 8 + 19200 = 19208.
        const int expected = 8 + (header ? width : 0) + width * height;
        // trimmed() drops the line end, so the last field counts like any other; every line must
        // have the full count.
        while (!file.atEnd())
            QCOMPARE(file.readLine().trimmed().split(',').size(), expected);
    }

    // Every panel of the row gets the record and hands it to its controller; the record
    // directory stays the run's.
    void everyPanelAndControllerReceive()
    {
        MainWindow window;
        windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        windowAction(window, QStringLiteral("action_AddToLeft"))->trigger();
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        QCOMPARE(panels.size(), 3);
        // Read before the load, to show later that record_save_path does not change what the
        // panels show.
        const QString savingPath = formChild<QTextBrowser>(panels.at(0), "textBrowser_savingPath")->toPlainText();
        // The file sets a value for every key checked below.
        const QString path = writeFile(QStringLiteral("all.ini"),
                                       "default_settings=false\ngain=2.5\nemissivity=0.9\nsensitivity=1.1\n"
                                       "temp_offset=-1.5\notf=0.25\nfilter_level=high\ncolormap=bone\n"
                                       "record_save_path=/elsewhere/rec/\nambient_correction=true\n"
                                       "record_add_header=true\nrecording_autostop_by_sec=12\n"
                                       "recording_autostop_by_frames=34\npw_heatup_compensation=true\n"
                                       "pw_heatup_compensation_algo=2\npw_heatup_compensation_a0=2.5\n"
                                       "pw_heatup_compensation_a1=-0.25\nsse_enable=true\nwith_window=true\n"
                                       "dnlce_enable=true\ntest_mode_contour_threshold=150\n"
                                       "la2_with_window_p3=0.5\nla1_no_window_ifov=0.75\n");
        load(window, path);
        // and a panel added afterwards
        windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        const QList<TembraEvkViewerWidget *> all = rowPanels(window);
        // The three panels from before the load, plus the one added after it.
        QCOMPARE(all.size(), 4);

        for (TembraEvkViewerWidget *panel : all) {
            const libtembraqt5::ThermogramProcessorConfig c = panel->controller()->getThermogramProcessorConfig();
            QVERIFY(c.iniDefaults.hasInitFile);
            QVERIFY(!c.iniDefaults.defaultSettings);
            QCOMPARE(c.iniDefaults.gain, 2.5f);
            // emissivity=0.9 arrives as 90.
            QCOMPARE(c.iniDefaults.emissivity, 90.0f);
            QCOMPARE(c.iniDefaults.sensitivity, 1.1f);
            QCOMPARE(c.iniDefaults.tempOffset, -1.5f);
            QCOMPARE(c.iniDefaults.otf, 0.25f);
            QCOMPARE(c.iniDefaults.filterLevel, QStringLiteral("high"));
            QCOMPARE(c.iniDefaults.colormap, QStringLiteral("bone"));
            QVERIFY(c.iniDefaults.recordAddHeader);
            QCOMPARE(c.iniDefaults.recordingAutostopBySec, 12);
            QCOMPARE(c.iniDefaults.recordingAutostopByFrames, 34);
            QVERIFY(c.heatupCompensationEnabled);
            QCOMPARE(c.heatupCompensationAlgo, 2);
            QCOMPARE(c.heatupCompensationA0, 2.5f);
            QCOMPARE(c.heatupCompensationA1, -0.25f);
            QVERIFY(c.sseEnable);
            QVERIFY(c.withWindow);
            QVERIFY(c.ambientCorrection);
            QVERIFY(c.dnlceEnable);
            QCOMPARE(c.otf, 0.25f);
            QCOMPARE(c.tempOffset, -1.5f);
            QCOMPARE(c.testModeContourThreshold, 150);
            // la2_with_window_p3 goes to ifovParameters[4][4] and la1_no_window_ifov to [0][0];
            // 1.125 at [1][0] is not a value in the file.
            QCOMPARE(c.ifovParameters[4][4], 0.5f);
            QCOMPARE(c.ifovParameters[0][0], 0.75f);
            QCOMPARE(c.ifovParameters[1][0], 1.125f);
            // Every panel still shows the saving path it had before the load.
            QCOMPARE(formChild<QTextBrowser>(panel, "textBrowser_savingPath")->toPlainText(), savingPath);
        }
        // The file's /elsewhere/rec/ shows on no panel.
        QVERIFY(!savingPath.contains(QLatin1String("elsewhere")));
    }

    void badValuesReachTheKit_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Each entry is the register's two characters followed by the data it was written; only
        // the last write to each register is compared.
        QTest::addColumn<QStringList>("writes"); // each register's last write, as the kit got it
        QTest::addColumn<int>("framesLimit");
        QTest::addColumn<int>("secondsLimit");
        QTest::addColumn<QString>("problems");

        // Values that are not finite are reported, yet both registers are still written.
        QTest::newRow("not finite") << QByteArray("default_settings=false\nemissivity=inf\nsensitivity=inf\n")
                                    << QStringList{"CA00", "C200"} << 0 << 0
                                    << "2 keys not usable: emissivity, sensitivity";
        QTest::newRow("beyond the registers, after a stray line")
            << QByteArray("default_settings=false\n[section\nemissivity=-5\nsensitivity=9\ntemp_offset=20\notf=9\n")
            << QStringList{"CA00", "C2FF", "CB7F", "CDFF"} << 0 << 0
            << "4 keys not usable: emissivity, sensitivity, temp_offset, otf; line 2 skipped";
        // A frame count of 4294967297, too large for 32 bits, and a negative seconds value are
        // reported; both limits stay 0, while emissivity is still written.
        QTest::newRow("limits that do not fit")
            << QByteArray("default_settings=false\nemissivity=0.9\nrecording_autostop_by_frames=4294967297\n"
                          "recording_autostop_by_sec=-3\n")
            << QStringList{"CA5A"} << 0 << 0
            << "2 keys not usable: recording_autostop_by_sec, recording_autostop_by_frames";
        // Usable limits reach the transport as given.
        QTest::newRow("usable limits") << QByteArray("default_settings=false\nrecording_autostop_by_frames=40\n"
                                                     "recording_autostop_by_sec=30\n")
                                       << QStringList{"CA61"} << 40 << 30 << "";
    }

    // A file with bad values, loaded while a panel is connected: what the kit is sent and what
    // the status bar says.
    void badValuesReachTheKit()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, writes);
        QFETCH(int, framesLimit);
        QFETCH(int, secondsLimit);
        QFETCH(QString, problems);

        // Each test builds its own simulated kit.
        SimulatedKit kit(QStringLiteral("80x62-plain"));
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TembraEvkViewerWidget *panel = rowPanels(window).first();
        PromptPacing pacing(panel->controller()->commandPacer());
        // The kit is connected and settled before the file is loaded, so the loaded values go to a
        // running kit.
        QVERIFY(connectPanel(*panel, kit, Link::TCP));
        QVERIFY(waitUntilSettled(*panel, kit));
        load(window, writeFile(QStringLiteral("bad.ini"), text));
        // A frame-rate step queued behind the defaults marks the end of what they sent.
        QTest::mouseClick(formChild<QAbstractButton>(panel, "toolButton_FpsDecrease"), Qt::LeftButton);
        // Commands go out in order, so once register 0xB4 holds the value of the frame-rate step,
        // every write from the load has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(kit.sim().registerValue(0xB4), 4, 60000);
        for (const QString &write : writes) {
            // Writes are picked by their first two characters; the last one is compared because
            // connecting may have written the same register before.
            const QVector<tembrasim::ReceivedMessage> sent = kit.writesTo(write.left(2).toLatin1());
            QVERIFY2(!sent.isEmpty(), qPrintable(write));
            QCOMPARE(sent.last().data, write.toLatin1());
        }
        // Unusable limits leave 0 in the transport's snapshot.
        QCOMPARE(panel->transport()->snapshot().mRecordingAutostopByFrames, framesLimit);
        QCOMPARE(panel->transport()->snapshot().mRecordingAutostopBySec, secondsLimit);
        QCOMPARE(shownProblems(window), problems);
    }

    // Panels added after a load take its values as the others did, and apply them to their kit.
    void panelsAddedAfterALoad()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The file is loaded while the form's panel is the only one, before any panel is added.
        load(window, writeFile(QStringLiteral("later.ini"),
                               "default_settings=false\nemissivity=0.8\nrecording_autostop_by_frames=7\n"));
        windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        windowAction(window, QStringLiteral("action_AddToLeft"))->trigger();
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        QCOMPARE(panels.size(), 3);
        for (TembraEvkViewerWidget *panel : panels) {
            const libtembraqt5::IniDefaults d = panel->controller()->getThermogramProcessorConfig().iniDefaults;
            QVERIFY(d.hasInitFile);
            // 0.8 arrives as 80, on the panels added after the load too.
            QCOMPARE(d.emissivity, 80.0f);
            QCOMPARE(d.recordingAutostopByFrames, 7);
        }

        SimulatedKit kit(QStringLiteral("80x62-plain"));
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        TembraEvkViewerWidget *added = panels.last();
        PromptPacing pacing(added->controller()->commandPacer());
        QVERIFY(connectPanel(*added, kit, Link::TCP));
        QVERIFY(waitUntilSettled(*added, kit));
        QTest::mouseClick(formChild<QAbstractButton>(added, "toolButton_FpsDecrease"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(kit.sim().registerValue(0xB4), 4, 60000);
        // The added panel's kit gets exactly one write to CA, carrying the loaded emissivity.
        QCOMPARE(kit.writesTo("CA").size(), 1);
        QCOMPARE(kit.writesTo("CA").last().data, QByteArray("CA50"));
        // The loaded frame limit of 7 reaches the added panel's transport.
        QCOMPARE(added->transport()->snapshot().mRecordingAutostopByFrames, 7);
    }
};

QTEST_MAIN(TestMainWindowIni)
#include "tst_mainwindowini.moc"
