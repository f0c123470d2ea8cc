#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QMainWindow>
#include <QStandardPaths>

QString executableFolder(const char *argv0)
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return self.canonicalPath();
    return QFileInfo(QString::fromLocal8Bit(argv0 ? argv0 : "")).absolutePath();
}

void addExecutableFolderToLibraryPath(const char *argv0)
{
    QCoreApplication::addLibraryPath(executableFolder(argv0));
}

QString programIniFolder(const QString &executableDir, const QString &userConfigDir)
{
    if (QFileInfo::exists(QStringLiteral("%1/%2").arg(executableDir, QStringLiteral("QtGuiTembra.ini"))))
        return executableDir;
    return userConfigDir;
}

QString userConfigFolder()
{
    // The organisation is set later in start-up, so the folder is built here as the toolkit
    // builds its application configuration folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Orvane/")
        + QCoreApplication::applicationName();
}

QString programIniFolder()
{
    return programIniFolder(QCoreApplication::applicationDirPath(), userConfigFolder());
}

void applyProgramSettings(QMainWindow *window)
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/icon.ico")));
    // Set after the application object exists, so it does not govern the scaling chosen while
    // that object was made.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QFont font = QApplication::font();
    font.setPixelSize(14);
    QApplication::setFont(font);
    QCoreApplication::setApplicationVersion(QStringLiteral("2025.07.29"));
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
    window->setWindowTitle(QStringLiteral("TembraView_") + QCoreApplication::applicationVersion());
}
