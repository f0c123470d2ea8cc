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
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    void programSettings()
    {
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("MainWindow"));
        QVERIFY(!QCoreApplication::testAttribute(Qt::AA_DisableHighDpiScaling));
        applyProgramSettings(&window);
        QCOMPARE(window.windowTitle(), QStringLiteral("TembraView_2025.07.29"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("2025.07.29"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Orvane"));
        QCOMPARE(QApplication::font().pixelSize(), 14);
        // Windows that exist already take the new font over.
        QCOMPARE(window.font().pixelSize(), 14);
        QVERIFY(QCoreApplication::testAttribute(Qt::AA_DisableHighDpiScaling));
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
        QCOMPARE(programIniFolder(exe.path(), config.path()), config.path());
        QFile ini(exe.filePath(QStringLiteral("QtGuiTembra.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.close();
        QCOMPARE(programIniFolder(exe.path(), config.path()), exe.path());
        // Another file name beside the executable does not count.
        QVERIFY(ini.rename(exe.filePath(QStringLiteral("qtguitembra.ini"))));
        QCOMPARE(programIniFolder(exe.path(), config.path()), config.path());
    }

    void userConfigFolderOfTheOrganisation()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCOMPARE(userConfigFolder(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                         + QStringLiteral("/Orvane/") + QCoreApplication::applicationName());
        const QString saved = QCoreApplication::organizationName();
        QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
        QCOMPARE(userConfigFolder(), QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        QCoreApplication::setOrganizationName(saved);
        QStandardPaths::setTestModeEnabled(false);
    }

    void executableFolderIsFoundWithoutApplicationObject()
    {
        QCOMPARE(executableFolder("ignored"), QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
