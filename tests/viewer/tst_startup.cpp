// The program-wide settings of start-up, and the start of the program itself from elsewhere.
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Q_INIT_RESOURCE registers the resource collection named resources that is linked into this
    // test. It runs once before any test, so the resources are in place when programSettings calls
    // applyProgramSettings.
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    void programSettings()
    {
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("MainWindow"));
        // The attribute is checked clear before the call, so the check after it shows that
        // applyProgramSettings is what sets it.
        QVERIFY(!QCoreApplication::testAttribute(Qt::AA_DisableHighDpiScaling));
        // The window already exists and has its own title, so the call must change live windows,
        // not only windows made later.
        applyProgramSettings(&window);
        QCOMPARE(window.windowTitle(), QStringLiteral("TembraView_2025.07.29"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("2025.07.29"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Orvane"));
        QCOMPARE(QApplication::font().pixelSize(), 14);
        // Windows that exist already take the new font over.
        QCOMPARE(window.font().pixelSize(), 14);
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_DisableHighDpiScaling));
        // The application icon must be set after the call and must offer at least one size.
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!QApplication::windowIcon().availableSizes().isEmpty());
        // The application name stays the toolkit's own.
        QCOMPARE(QCoreApplication::applicationName(), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    }

    void iniBesideTheExecutableFirst()
    {
        QTemporaryDir exe;
        QTemporaryDir config;
        QVERIFY(exe.isValid() && config.isValid());
        // With no ini file beside the executable, the user's config folder is chosen.
        QCOMPARE(programIniFolder(exe.path(), config.path()), config.path());
        QFile ini(exe.filePath(QStringLiteral("QtGuiTembra.ini")));
        // An empty file is enough: only whether the file exists beside the executable counts, not
        // what it contains.
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.close();
        QCOMPARE(programIniFolder(exe.path(), config.path()), exe.path());
        // Another file name beside the executable does not count.
        QVERIFY(ini.rename(exe.filePath(QStringLiteral("qtguitembra.ini"))));
        QCOMPARE(programIniFolder(exe.path(), config.path()), config.path());
    }

    void userConfigFolderOfTheOrganisation()
    {
        // Test mode makes QStandardPaths return test-only locations, so the real user's folders
        // are neither read nor touched. It is switched off again at the end.
        QStandardPaths::setTestModeEnabled(true);
        QCOMPARE(userConfigFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                         + QStringLiteral("/Orvane/") + QCoreApplication::applicationName());
        // The organisation name is saved and put back afterwards, so the tests that follow see it
        // unchanged.
        const QString saved = QCoreApplication::organizationName();
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        // With the organisation set to Orvane, userConfigFolder must equal the toolkit's own
        // per-application config location.
        QCOMPARE(userConfigFolder(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        QCoreApplication::setOrganizationName(saved);
        QStandardPaths::setTestModeEnabled(false);
    }

    // The program started from an unrelated folder runs, and looks for plug-ins in its own
    // folder and the toolkit's, never in the folder it was started from.
    void startsFromAnotherWorkingDirectory()
    {
        const QString program = QStringLiteral(TEMBRA_BINARY_DIR "/viewer/tembraview");
        // TEMBRA_BINARY_DIR is fixed at build time. The program must already be built there, and
        // the failure message names the path if it is missing.
        QVERIFY2(QFileInfo::exists(program), qPrintable(program));
        QTemporaryDir elsewhere;
        QTemporaryDir home;
        QVERIFY(elsewhere.isValid() && home.isValid());
        // A plug-in folder in the working directory would be searched if "." were a library path.
        QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("platforms")));

        QProcess process;
        process.setProgram(program);
        process.setWorkingDirectory(elsewhere.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // offscreen lets the program build its window without a display. QT_DEBUG_PLUGINS makes
        // the toolkit print each plug-in folder it checks, and the checks at the end of this test
        // read those lines.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
        // HOME and XDG_CONFIG_HOME point into a temporary folder, so the started program reads and
        // writes no real user settings.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(env);
        // Merged channels bring the standard error stream, where the toolkit's debug messages go,
        // into the same output as standard output.
        process.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        // Output is gathered as it arrives, so it can be searched while the program is still
        // running.
        connect(&process, &QProcess::readyRead, this, [&] { output += process.readAll(); });
        process.start();
        QVERIFY(process.waitForStarted(30000));
        // The first panel reports its state once the window is built.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("updateUiFromTembraEvkState: DISCONNECTED")
                                     || process.state() == QProcess::NotRunning,
                                 60000);
        // The wait ends either on the marker or on the program's exit. This line tells the two
        // apart and shows the last 2000 bytes of output if the program died.
        QVERIFY2(process.state() == QProcess::Running, output.right(2000).constData());
        process.terminate();
        QVERIFY(process.waitForFinished(30000));
        // Anything that arrived between the last readyRead and the exit is appended before the
        // output is searched.
        output += process.readAll();

        // Both folders are compared in canonical form, with links resolved. The program's own
        // platforms folder must appear among the checked paths, and the working directory's
        // platforms folder must not appear at all.
        const QString exeFolder = QFileInfo(program).canonicalPath();
        QVERIFY2(output.contains(QStringLiteral("checking directory path \"%1/platforms\"").arg(exeFolder).toUtf8()),
                 output.left(3000).constData());
        QVERIFY2(!output.contains(QStringLiteral("\"%1/platforms\"").arg(QDir(elsewhere.path()).canonicalPath()).toUtf8()),
                 output.left(3000).constData());
    }

    void executableFolderIsFoundWithoutApplicationObject()
    {
        // The argument is passed as "ignored". The result must match the canonical folder of the
        // running test executable.
        QCOMPARE(executableFolder("ignored"), QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
