#include "framemeasurements.h"
#include "logcapture.h"
#include "serialprocessor.h"
#include "thermogramprocessor.h"

#include <QtTest>

#include <opencv2/core.hpp>

using namespace libtembraqt5;
using tembratest::LogCapture;

namespace {

// A line of chatter and a failure from each of two layers, as the components write them.
const QString kProtocolDebug = QStringLiteral("WREG received: ");
const QString kProtocolWarning = QStringLiteral("[SerialProcessor::processNewDataPacket] Parsed bad command.");
const QString kProcessingDebug = QStringLiteral("DeadPixelFound at (");
const QString kProcessingWarning =
    QStringLiteral("[ThermogramProcessor::processNewThermogram] Getting frames when it is INACTIVE!");
// Set in the copy of this program that writes the lines to its standard error.
const char *const kChildVariable = "TEMBRA_LOG_CATEGORIES_CHILD";

// The parser fed a register-write reply and a message with an unknown command; the dead-pixel
// search fed a frame with one cold pixel; a stopped processor fed a frame.
void produceLines()
{
    SerialProcessor parser;
    parser.processNewDataPacket("#000CWREGB10102DC#000CABCDB10102DC");

    cv::Mat deciKelvin(10, 10, CV_32F, cv::Scalar(3000));
    deciKelvin.at<float>(1, 2) = 1000;
    FrameMeasurements::findDeadPixels(deciKelvin, 100.0);

    ThermogramProcessorConfig config;
    config.dnnDenoise = false;
    ThermogramProcessor processor(config, [] { return false; });
    Thermogram<ushort> frame;
    frame.width = 2;
    frame.height = 1;
    frame.data = {3000, 3000};
    processor.processNewThermogram(QByteArray(), frame);
}

} // namespace

class TestLogCategories : public QObject
{
    Q_OBJECT

    // What is wrong with the lines that contain the text, or nothing.
    static QString mismatch(const LogCapture &log, const QString &text, bool shown, QtMsgType type,
                            const char *category)
    {
        const QVector<LogCapture::Line> lines = log.linesWith(text);
        if (lines.isEmpty() == shown)
            return QStringLiteral("\"%1\" %2\n").arg(text, shown ? "not shown" : "shown though quieted");
        for (const LogCapture::Line &line : lines) {
            if (line.category != QLatin1String(category) || line.type != type)
                return QStringLiteral("\"%1\" in %2, type %3\n").arg(text, line.category).arg(int(line.type));
        }
        return QString();
    }

private slots:
    void cleanup()
    {
        QLoggingCategory::setFilterRules(QString());
    }

    // Debug lines are quieted layer by layer; failures stay, as warnings of their layer, whatever
    // the debug rules say.
    void rulesQuietOneLayerAtATime_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("protocolDebug");
        QTest::addColumn<bool>("processingDebug");
        // Set even when nothing is quieted: a system-wide logging file must not decide the row.
        QTest::newRow("every layer's debug on") << QStringLiteral("tembra.*.debug=true") << true << true;
        QTest::newRow("processing debug off") << QStringLiteral("tembra.processing.debug=false") << true << false;
        QTest::newRow("protocol debug off") << QStringLiteral("tembra.protocol.debug=false") << false << true;
        QTest::newRow("every layer's debug off") << QStringLiteral("tembra.*.debug=false") << false << false;
        QTest::newRow("another layer off") << QStringLiteral("tembra.viewer.debug=false") << true << true;
    }
    void rulesQuietOneLayerAtATime()
    {
        QFETCH(QString, rules);
        QFETCH(bool, protocolDebug);
        QFETCH(bool, processingDebug);
        QLoggingCategory::setFilterRules(rules);
        LogCapture log;
        produceLines();

        const QString wrong = mismatch(log, kProtocolDebug, protocolDebug, QtDebugMsg, "tembra.protocol")
            + mismatch(log, kProcessingDebug, processingDebug, QtDebugMsg, "tembra.processing")
            + mismatch(log, kProtocolWarning, true, QtWarningMsg, "tembra.protocol")
            + mismatch(log, kProcessingWarning, true, QtWarningMsg, "tembra.processing");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + log.lines().join(QLatin1Char('\n'))));
    }

    // The same rules from the environment, in a program of its own, through Qt's own handler.
    void environmentRulesQuietALayer()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tembra.processing.debug=false"));
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category} %{type}: %{message}"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitCode(), 0);
        const QString error = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(error.contains(QStringLiteral("tembra.protocol debug: ") + kProtocolDebug), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("tembra.protocol warning: ") + kProtocolWarning), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("tembra.processing warning: ") + kProcessingWarning), qPrintable(error));
        QVERIFY2(!error.contains(kProcessingDebug), qPrintable(error));
    }

    // Quieting warnings too is the user's choice, per layer.
    void warningsQuietOnlyWhenAsked()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tembra.processing.warning=false"));
        LogCapture log;
        produceLines();
        const QString wrong = mismatch(log, kProcessingWarning, false, QtWarningMsg, "tembra.processing")
            + mismatch(log, kProcessingDebug, true, QtDebugMsg, "tembra.processing")
            + mismatch(log, kProtocolWarning, true, QtWarningMsg, "tembra.protocol");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + log.lines().join(QLatin1Char('\n'))));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        QCoreApplication app(argc, argv);
        produceLines();
        return 0;
    }
    // The rules under test are the test's own: the environment's would have the last word.
    qunsetenv("QT_LOGGING_RULES");
    QCoreApplication app(argc, argv);
    TestLogCategories test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logcategories.moc"
