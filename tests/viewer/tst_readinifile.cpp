// Reading an ini file into the record the panels receive: defaults, conversions, every key.
#include "logcapture.h"
#include "readinifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using libtembraqt5::IniParameters;

namespace {

// The record's field of one ini key, as a variant of the field's type.
QVariant field(const IniParameters &p, const QString &key)
{
    const QMap<QString, QVariant> plain = {
        {"default_settings", p.default_settings},
        {"gain", p.gain},
        {"emissivity", p.emissivity},
        {"sensitivity", p.sensitivity},
        {"temp_offset", p.temp_offset},
        {"filter_level", p.filter_level},
        {"colormap", p.colormap},
        {"record_save_path", p.record_save_path},
        {"otf", p.otf},
        {"ambient_correction", p.ambient_correction},
        {"record_add_header", p.record_add_header},
        {"recording_autostop_by_sec", p.recording_autostop_by_sec},
        {"recording_autostop_by_frames", p.recording_autostop_by_frames},
        {"pw_heatup_compensation", p.pw_heatup_compensation},
        {"pw_heatup_compensation_algo", p.pw_heatup_compensation_algo},
        {"pw_heatup_compensation_a0", p.pw_heatup_compensation_a0},
        {"pw_heatup_compensation_a1", p.pw_heatup_compensation_a1},
        {"sse_enable", p.sse_enable},
        {"with_window", p.with_window},
        {"dnlce_enable", p.dnlce_enable},
        {"test_mode_contour_threshold", p.test_mode_contour_threshold},
    };
    if (plain.contains(key))
        return plain.value(key);
    for (int set = 0; set < libtembraqt5::kIfovParameterSets; ++set) {
        for (int i = 0; i < libtembraqt5::kIfovParametersPerSet; ++i) {
            if (IniParameters::correctionKey(set, i) == key)
                return p.correctionParameters[set][i];
        }
    }
    return QVariant();
}

} // namespace

class TestReadIniFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    int mFiles = 0;

    QString writeIni(const QByteArray &text)
    {
        const QString path = mDir.filePath(QStringLiteral("f%1.ini").arg(++mFiles));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void emptyFileGivesEveryDefault()
    {
        const IniParameters p = readIniFile(writeIni(QByteArray()));
        QCOMPARE(p.default_settings, true);
        QCOMPARE(p.gain, 1.0f);
        QCOMPARE(p.emissivity, 0.97f);
        QCOMPARE(p.sensitivity, 1.0f);
        QCOMPARE(p.temp_offset, 0.0f);
        QCOMPARE(p.filter_level, QStringLiteral("low"));
        QCOMPARE(p.colormap, QStringLiteral("rainbow"));
        QCOMPARE(p.record_save_path, QStringLiteral("C:/TembraEvkViewer/output/"));
        QCOMPARE(p.otf, 0.0f);
        QCOMPARE(p.ambient_correction, false);
        QCOMPARE(p.record_add_header, false);
        QCOMPARE(p.recording_autostop_by_sec, 0);
        QCOMPARE(p.recording_autostop_by_frames, 0);
        QCOMPARE(p.pw_heatup_compensation, false);
        QCOMPARE(p.pw_heatup_compensation_algo, 0);
        QCOMPARE(p.pw_heatup_compensation_a0, 1.5f);
        QCOMPARE(p.pw_heatup_compensation_a1, -0.05f);
        QCOMPARE(p.sse_enable, false);
        QCOMPARE(p.with_window, false);
        QCOMPARE(p.dnlce_enable, false);
        QCOMPARE(p.test_mode_contour_threshold, 190);
        const float ifov[3] = {0.5625f, 1.125f, 1.3125f};
        for (int set = 0; set < 6; ++set) {
            const std::array<float, 7> expected = {ifov[set % 3], 8.1f, 1.21f, 0.0125f, 0.03f, 1.15f, -0.023f};
            for (int i = 0; i < 7; ++i)
                QCOMPARE(p.correctionParameters[set][i], expected[i]);
        }
    }

    void conversion_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<bool>("loggedAsZero");

        QTest::newRow("gain absent") << QByteArray("emissivity=0.5\n") << "gain" << QVariant(1.0f) << false;
        QTest::newRow("gain abc") << QByteArray("gain=abc\n") << "gain" << QVariant(0.0f) << true;
        QTest::newRow("gain empty") << QByteArray("gain=\n") << "gain" << QVariant(0.0f) << true;
        QTest::newRow("gain 2.5") << QByteArray("gain=2.5\n") << "gain" << QVariant(2.5f) << false;
        QTest::newRow("negative offset") << QByteArray("temp_offset=-1.25\n") << "temp_offset" << QVariant(-1.25f)
                                         << false;
        QTest::newRow("exponent") << QByteArray("otf=1e-3\n") << "otf" << QVariant(0.001f) << false;
        QTest::newRow("a list is no number") << QByteArray("gain=1,2\n") << "gain" << QVariant(0.0f) << true;
        QTest::newRow("int 25") << QByteArray("recording_autostop_by_sec=25\n") << "recording_autostop_by_sec"
                                << QVariant(25) << false;
        QTest::newRow("int x") << QByteArray("test_mode_contour_threshold=x\n") << "test_mode_contour_threshold"
                               << QVariant(0) << true;
        QTest::newRow("correction abc") << QByteArray("la2_with_window_p3=abc\n") << "la2_with_window_p3"
                                        << QVariant(0.0f) << true;
        QTest::newRow("sse False") << QByteArray("sse_enable=False\n") << "sse_enable" << QVariant(false) << false;
        QTest::newRow("sse FALSE") << QByteArray("sse_enable=FALSE\n") << "sse_enable" << QVariant(false) << false;
        QTest::newRow("sse 0") << QByteArray("sse_enable=0\n") << "sse_enable" << QVariant(false) << false;
        QTest::newRow("sse empty") << QByteArray("sse_enable=\n") << "sse_enable" << QVariant(false) << false;
        QTest::newRow("sse yes") << QByteArray("sse_enable=yes\n") << "sse_enable" << QVariant(true) << false;
        QTest::newRow("sse 2") << QByteArray("sse_enable=2\n") << "sse_enable" << QVariant(true) << false;
        QTest::newRow("default_settings absent") << QByteArray() << "default_settings" << QVariant(true) << false;
        QTest::newRow("default_settings no") << QByteArray("default_settings=no\n") << "default_settings"
                                             << QVariant(true) << false;
        QTest::newRow("text quoted") << QByteArray("colormap=\"iron glow\"\n") << "colormap"
                                     << QVariant(QStringLiteral("iron glow")) << false;
        QTest::newRow("text kept as typed") << QByteArray("filter_level=High\n") << "filter_level"
                                         << QVariant(QStringLiteral("High")) << false;
        QTest::newRow("key in a group is not top-level")
            << QByteArray("[General2]\ngain=3\n") << "gain" << QVariant(1.0f) << false;
    }

    void conversion()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QFETCH(bool, loggedAsZero);

        tembratest::LogCapture log;
        const IniParameters p = readIniFile(writeIni(text));
        QCOMPARE(field(p, key), expected);
        QCOMPARE(log.count(QStringLiteral("read as 0")), loggedAsZero ? 1 : 0);
        if (loggedAsZero)
            QVERIFY(log.contains(QLatin1Char('"') + key + QLatin1Char('"')));
    }

    // Every key with a value of its own reaches its own field.
    void everyKeyIsRead()
    {
        QStringList keys = {"default_settings", "gain", "emissivity", "sensitivity", "temp_offset",
                            "filter_level", "colormap", "record_save_path", "otf", "ambient_correction",
                            "record_add_header", "recording_autostop_by_sec", "recording_autostop_by_frames",
                            "pw_heatup_compensation", "pw_heatup_compensation_algo", "pw_heatup_compensation_a0",
                            "pw_heatup_compensation_a1", "sse_enable", "with_window", "dnlce_enable",
                            "test_mode_contour_threshold"};
        for (int set = 0; set < 6; ++set) {
            for (int i = 0; i < 7; ++i)
                keys << IniParameters::correctionKey(set, i);
        }
        QCOMPARE(keys.size(), 63);

        const IniParameters defaults = readIniFile(writeIni(QByteArray()));
        QByteArray text;
        QMap<QString, QVariant> expected;
        int n = 0;
        for (const QString &key : keys) {
            ++n;
            const QVariant d = field(defaults, key);
            QVariant v;
            if (d.type() == QVariant::Bool)
                v = !d.toBool();
            else if (d.type() == QVariant::String)
                v = QStringLiteral("text%1").arg(n);
            else if (d.type() == QVariant::Int)
                v = 1000 + n;
            else
                v = float(100 + n) + 0.5f;
            const QString written = d.type() == QVariant::Bool ? (v.toBool() ? "true" : "false") : v.toString();
            text += key.toUtf8() + '=' + written.toUtf8() + '\n';
            expected.insert(key, v);
        }
        const IniParameters p = readIniFile(writeIni(text));
        for (const QString &key : keys)
            QCOMPARE(field(p, key), expected.value(key));
    }

    void missingFileGivesDefaults()
    {
        const IniParameters p = readIniFile(mDir.filePath(QStringLiteral("nothing-here.ini")));
        QCOMPARE(p.gain, 1.0f);
        QCOMPARE(p.colormap, QStringLiteral("rainbow"));
    }
};

QTEST_GUILESS_MAIN(TestReadIniFile)
#include "tst_readinifile.moc"
