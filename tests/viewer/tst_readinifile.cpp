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
    // The map is rebuilt on each call from the record passed in, and each QVariant keeps the
    // field's own type (bool, float, int or QString), which everyKeyIsRead relies on to choose a
    // value for each key.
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
    // Plain keys are looked up first; only a key missing from the map goes on to the correction
    // search.
    if (plain.contains(key))
        return plain.value(key);
    // Every (set, i) pair is compared with the name IniParameters::correctionKey builds, so the
    // test names correction keys exactly as the reader does instead of spelling them itself.
    for (int set = 0; set < libtembraqt5::kIfovParameterSets; ++set) {
        for (int i = 0; i < libtembraqt5::kIfovParametersPerSet; ++i) {
            if (IniParameters::correctionKey(set, i) == key)
                return p.correctionParameters[set][i];
        }
    }
    // A key that is neither plain nor a correction key gives an invalid QVariant, which no
    // expected value in the data rows equals, so a misspelt key in a row makes the comparison
    // fail.
    return QVariant();
}

} // namespace

// Each slot writes ini text into a fresh file, reads it back with readIniFile and checks the
// returned record, the captured log lines and the listed problems.
class TestReadIniFile : public QObject
{
    Q_OBJECT

private:
    // One directory holds every file the slots write.
    QTemporaryDir mDir;
    // Counts the files written, so each call of writeIni gets a new name and no row reads a file
    // left by an earlier row.
    int mFiles = 0;

    // Returns the path of a new file holding exactly the given bytes; an empty array gives an
    // empty file.
    QString writeIni(const QByteArray &text)
    {
        // Pre-increment: the first file is f1.ini, the second f2.ini, and so on.
        const QString path = mDir.filePath(QStringLiteral("f%1.ini").arg(++mFiles));
        QFile f(path);
        // A failed open or a short write ends the whole run with qFatal instead of letting a slot
        // read a partial file.
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(path));
        // The QFile closes as it goes out of scope here, so the bytes are written before the
        // caller opens the path.
        return path;
    }

private slots:
    // An empty file sets no key, so every field holds the reader's default; these values are what
    // the conversion rows expect for an absent key.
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
        // The first correction value depends only on set % 3, so sets 0 and 3, 1 and 4, 2 and 5
        // share it; the other six values are the same in every set.
        const float ifov[3] = {0.5625f, 1.125f, 1.3125f};
        // Six sets of seven values, the same 42 correction keys that everyKeyIsRead counts.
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
        // nan and range below are only the start of the message; conversion checks that the log
        // holds the reader's tag followed by this text, so the value after "read as" is not
        // compared.
        QTest::addColumn<QString>("logged"); // the log line's start, "" when the value is used as it stands

        const QString nan = QStringLiteral("Not a number, read as 0");
        const QString range = QStringLiteral("Out of range, read as");
        // An absent key is no problem: the default stays and nothing is logged.
        QTest::newRow("gain absent") << QByteArray("emissivity=0.5\n") << "gain" << QVariant(1.0f) << "";
        // A value that does not parse becomes 0, not the default: "gain absent" gives 1.0 while
        // "gain abc" gives 0.0.
        QTest::newRow("gain abc") << QByteArray("gain=abc\n") << "gain" << QVariant(0.0f) << nan;
        QTest::newRow("gain empty") << QByteArray("gain=\n") << "gain" << QVariant(0.0f) << nan;
        QTest::newRow("gain 2.5") << QByteArray("gain=2.5\n") << "gain" << QVariant(2.5f) << "";
        QTest::newRow("negative offset") << QByteArray("temp_offset=-1.25\n") << "temp_offset" << QVariant(-1.25f)
                                         << "";
        QTest::newRow("exponent") << QByteArray("otf=1e-3\n") << "otf" << QVariant(0.001f) << "";
        // A value with a comma counts as one text that is not a number, so it reads as 0 with the
        // same log line.
        QTest::newRow("a list is no number") << QByteArray("gain=1,2\n") << "gain" << QVariant(0.0f) << nan;
        QTest::newRow("int 25") << QByteArray("recording_autostop_by_sec=25\n") << "recording_autostop_by_sec"
                                << QVariant(25) << "";
        QTest::newRow("int x") << QByteArray("test_mode_contour_threshold=x\n") << "test_mode_contour_threshold"
                               << QVariant(0) << nan;
        QTest::newRow("correction abc") << QByteArray("la2_with_window_p3=abc\n") << "la2_with_window_p3"
                                        << QVariant(0.0f) << nan;
        // Not finite, or too large for the field: not a number either.
        QTest::newRow("gain nan") << QByteArray("gain=nan\n") << "gain" << QVariant(0.0f) << nan;
        QTest::newRow("emissivity empty") << QByteArray("emissivity=\n") << "emissivity" << QVariant(0.0f) << nan;
        QTest::newRow("emissivity nan") << QByteArray("emissivity=nan\n") << "emissivity" << QVariant(0.0f) << nan;
        QTest::newRow("emissivity inf") << QByteArray("emissivity=inf\n") << "emissivity" << QVariant(0.0f) << nan;
        QTest::newRow("sensitivity -inf") << QByteArray("sensitivity=-inf\n") << "sensitivity" << QVariant(0.0f)
                                          << nan;
        // 1e308 is finite but larger than any float, so it counts as not a number instead of being
        // clamped.
        QTest::newRow("gain 1e308") << QByteArray("gain=1e308\n") << "gain" << QVariant(0.0f) << nan;
        QTest::newRow("correction NaN") << QByteArray("la1_no_window_p0=NaN\n") << "la1_no_window_p0"
                                        << QVariant(0.0f) << nan;
        // 2^32 + 1 does not fit the int field and is rejected as not a number, not wrapped to 1.
        QTest::newRow("frames 2^32 + 1") << QByteArray("recording_autostop_by_frames=4294967297\n")
                                         << "recording_autostop_by_frames" << QVariant(0) << nan;
        // 2^31 is one past the largest int and is rejected, while 2^31 - 1 in the next row is kept
        // unchanged.
        QTest::newRow("int 2^31") << QByteArray("pw_heatup_compensation_algo=2147483648\n")
                                  << "pw_heatup_compensation_algo" << QVariant(0) << nan;
        QTest::newRow("int 2^31 - 1") << QByteArray("recording_autostop_by_sec=2147483647\n")
                                      << "recording_autostop_by_sec" << QVariant(2147483647) << "";
        // An int field takes no fraction: 1.5 is not a number and is not truncated to 1.
        QTest::newRow("int 1.5") << QByteArray("recording_autostop_by_sec=1.5\n") << "recording_autostop_by_sec"
                                 << QVariant(0) << nan;
        // Beyond what the control or register holds: the nearest value it holds.
        QTest::newRow("emissivity -5") << QByteArray("emissivity=-5\n") << "emissivity" << QVariant(0.0f) << range;
        // Out-of-range values go to the nearer end: emissivity, sensitivity and otf to 0 or 2.55,
        // temp_offset to -12.8 or 12.7, the recording counts to 0; an end value itself is kept
        // without a log line.
        QTest::newRow("emissivity 3") << QByteArray("emissivity=3\n") << "emissivity" << QVariant(2.55f) << range;
        QTest::newRow("emissivity 2.55") << QByteArray("emissivity=2.55\n") << "emissivity" << QVariant(2.55f) << "";
        QTest::newRow("emissivity 0") << QByteArray("emissivity=0\n") << "emissivity" << QVariant(0.0f) << "";
        QTest::newRow("sensitivity 9") << QByteArray("sensitivity=9\n") << "sensitivity" << QVariant(2.55f) << range;
        QTest::newRow("sensitivity -0.01") << QByteArray("sensitivity=-0.01\n") << "sensitivity" << QVariant(0.0f)
                                           << range;
        // 20 is clamped to 12.7, and -12.9 in the next row to -12.8.
        QTest::newRow("offset 20") << QByteArray("temp_offset=20\n") << "temp_offset" << QVariant(12.7f) << range;
        QTest::newRow("offset -12.9") << QByteArray("temp_offset=-12.9\n") << "temp_offset" << QVariant(-12.8f)
                                      << range;
        QTest::newRow("offset -12.8") << QByteArray("temp_offset=-12.8\n") << "temp_offset" << QVariant(-12.8f)
                                      << "";
        QTest::newRow("otf 9") << QByteArray("otf=9\n") << "otf" << QVariant(2.55f) << range;
        QTest::newRow("otf -1") << QByteArray("otf=-1\n") << "otf" << QVariant(0.0f) << range;
        QTest::newRow("frames -1") << QByteArray("recording_autostop_by_frames=-1\n")
                                   << "recording_autostop_by_frames" << QVariant(0) << range;
        QTest::newRow("seconds -30") << QByteArray("recording_autostop_by_sec=-30\n") << "recording_autostop_by_sec"
                                     << QVariant(0) << range;
        // Keys without a control keep any finite value.
        QTest::newRow("gain -7") << QByteArray("gain=-7\n") << "gain" << QVariant(-7.0f) << "";
        // pw_heatup_compensation_a1 has no range, so -1e30, which a float holds, is kept as
        // written.
        QTest::newRow("a1 -1e30") << QByteArray("pw_heatup_compensation_a1=-1e30\n") << "pw_heatup_compensation_a1"
                                  << QVariant(-1e30f) << "";
        // Booleans: false in any case, 0 and an empty value read as false; yes and 2 read as true;
        // none of these is logged.
        QTest::newRow("sse False") << QByteArray("sse_enable=False\n") << "sse_enable" << QVariant(false) << "";
        QTest::newRow("sse FALSE") << QByteArray("sse_enable=FALSE\n") << "sse_enable" << QVariant(false) << "";
        QTest::newRow("sse 0") << QByteArray("sse_enable=0\n") << "sse_enable" << QVariant(false) << "";
        QTest::newRow("sse empty") << QByteArray("sse_enable=\n") << "sse_enable" << QVariant(false) << "";
        QTest::newRow("sse yes") << QByteArray("sse_enable=yes\n") << "sse_enable" << QVariant(true) << "";
        QTest::newRow("sse 2") << QByteArray("sse_enable=2\n") << "sse_enable" << QVariant(true) << "";
        // default_settings reads true both when absent and when set to no.
        QTest::newRow("default_settings absent") << QByteArray() << "default_settings" << QVariant(true) << "";
        QTest::newRow("default_settings no") << QByteArray("default_settings=no\n") << "default_settings"
                                             << QVariant(true) << "";
        // Quotes around a text value are removed; the text is otherwise kept as typed, case
        // included, as High shows.
        QTest::newRow("text quoted") << QByteArray("colormap=\"iron glow\"\n") << "colormap"
                                     << QVariant(QStringLiteral("iron glow")) << "";
        QTest::newRow("text kept as typed") << QByteArray("filter_level=High\n") << "filter_level"
                                         << QVariant(QStringLiteral("High")) << "";
        // A key under a section other than General is not read: gain keeps its default and the
        // problem is logged.
        QTest::newRow("key in a group is not top-level")
            << QByteArray("[General2]\ngain=3\n") << "gain" << QVariant(1.0f) << "In a section, not read";
    }

    // The value read, the log line and the problem listed for the user go together.
    void conversion()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        QFETCH(QString, logged);

        // Captures the messages logged while it lives, so only lines from this one readIniFile
        // call are counted.
        tembratest::LogCapture log;
        QVector<IniProblem> problems;
        // The problems vector is passed so the reader lists each problem it meets.
        const IniParameters p = readIniFile(writeIni(text), &problems);
        QCOMPARE(field(p, key), expected);
        // A row with a log start expects exactly one tagged log line and one listed problem; a
        // clean row expects neither.
        QCOMPARE(log.count(QStringLiteral("[MainWindow::readIniFile] ")), logged.isEmpty() ? 0 : 1);
        QCOMPARE(problems.size(), logged.isEmpty() ? 0 : 1);
        if (logged.isEmpty())
            return;
        QVERIFY(log.contains(QStringLiteral("[MainWindow::readIniFile] ") + logged));
        // The message names the key followed by a closing quote.
        QVERIFY(log.contains(key + QLatin1Char('"')));
        // endsWith, not equality: a key read in a section is listed with the section before it, as
        // General2/gain in the lines rows.
        QVERIFY(problems.first().key.endsWith(key));
        QCOMPARE(problems.first().line, 0);
        QVERIFY(!problems.first().reason.isEmpty());
    }

    void lines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("emissivity");
        // In the order the reader lists them: the key of each problem, or "line N" for a problem
        // with an empty key.
        QTest::addColumn<QStringList>("problems"); // keys, and "line N" for a skipped line

        QTest::newRow("stray section line") << QByteArray("gain=2\n[section\nemissivity=0.5\n") << 2.0f << 0.5f
                                            << QStringList{"line 2"};
        // Leading and trailing blanks and CRLF endings change neither the line number nor the
        // verdict.
        QTest::newRow("stray line with blanks and CRLF")
            << QByteArray("gain=2\r\n  [section  \r\nemissivity=0.5\r\n") << 2.0f << 0.5f << QStringList{"line 2"};
        QTest::newRow("stray line at the end") << QByteArray("gain=2\nemissivity=0.5\n[") << 2.0f << 0.5f
                                               << QStringList{"line 3"};
        QTest::newRow("two stray lines") << QByteArray("[a\ngain=2\n[b\nemissivity=0.5\n") << 2.0f << 0.5f
                                         << QStringList{"line 1", "line 3"};
        // The line is skipped, not the section before it: its keys stay in that section.
        QTest::newRow("stray line in a section")
            << QByteArray("[General2]\ngain=3\n[oops\nemissivity=0.5\n") << 1.0f << 0.97f
            << QStringList{"line 3", "General2/emissivity", "General2/gain"};
        // "[sec]tion" opens a section named sec, so emissivity after it is listed as
        // sec/emissivity and keeps its default.
        QTest::newRow("a section closed mid-line is a section")
            << QByteArray("gain=2\n[sec]tion\nemissivity=0.5\n") << 2.0f << 0.97f << QStringList{"sec/emissivity"};
        // General is taken as the top level, so its keys are read as usual.
        QTest::newRow("General is top-level") << QByteArray("[General]\ngain=2\nemissivity=0.5\n") << 2.0f << 0.5f
                                              << QStringList{};
        // The mark before the first key does not spoil that key's name.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFgain=2\nemissivity=0.5\n") << 2.0f << 0.5f
                                         << QStringList{};
        // A comment line is ignored even when it holds a bracket.
        QTest::newRow("comment with a bracket") << QByteArray("; [not a section\ngain=2\nemissivity=0.5\n") << 2.0f
                                                << 0.5f << QStringList{};
    }

    // Lines that open no section are skipped, keys in sections are listed as not read, and the
    // rest of the file is read.
    void lines()
    {
        QFETCH(QByteArray, text);
        QFETCH(float, gain);
        QFETCH(float, emissivity);
        QFETCH(QStringList, problems);

        tembratest::LogCapture log;
        QVector<IniProblem> found;
        const IniParameters p = readIniFile(writeIni(text), &found);
        QCOMPARE(p.gain, gain);
        QCOMPARE(p.emissivity, emissivity);
        QStringList names;
        // A problem with an empty key is a skipped line and is named by its number; any other by
        // its key.
        for (const IniProblem &problem : found)
            names << (problem.key.isEmpty() ? QStringLiteral("line %1").arg(problem.line) : problem.key);
        QCOMPARE(names, problems);
        // Only skipped lines log "opens no section, skipped", so the count equals the number of
        // "line " entries expected.
        QCOMPARE(log.count(QStringLiteral("opens no section, skipped")), problems.filter(QStringLiteral("line ")).size());
    }

    // Every key with a value of its own reaches its own field.
    void everyKeyIsRead()
    {
        // The plain keys, in the same order as the map in field(); the correction keys are added
        // below.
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
        // 21 plain keys plus 6 × 7 correction keys gives 63.
        QCOMPARE(keys.size(), 63);

        // The defaults come from an empty file, so each value written can be made to differ from
        // its default.
        const IniParameters defaults = readIniFile(writeIni(QByteArray()));
        QByteArray text;
        QMap<QString, QVariant> expected;
        int n = 0;
        for (const QString &key : keys) {
            ++n;
            const QVariant d = field(defaults, key);
            QVariant v;
            // The value is chosen by the default's type: the opposite bool, a numbered text, 1000
            // + n for an int, n / 64 for a float.
            if (d.type() == QVariant::Bool)
                v = !d.toBool();
            else if (d.type() == QVariant::String)
                v = QStringLiteral("text%1").arg(n);
            else if (d.type() == QVariant::Int)
                v = 1000 + n;
            else
                v = float(n) / 64.0f; // within every key's range, and exact

            // Bools are written as true or false, the rest through toString; gain, the second key,
            // gets n = 2 and is written as 0.03125.
            const QString written = d.type() == QVariant::Bool ? (v.toBool() ? "true" : "false") : v.toString();
            text += key.toUtf8() + '=' + written.toUtf8() + '\n';
            // Looked up by key later, so the map's own order does not matter.
            expected.insert(key, v);
        }
        // All 63 keys sit in one file with distinct values, so a key read into the wrong field
        // shows as a mismatch.
        const IniParameters p = readIniFile(writeIni(text));
        for (const QString &key : keys)
            QCOMPARE(field(p, key), expected.value(key));
    }

    // A path with no file behind it gives the defaults as an empty file does; two fields are
    // sampled.
    void missingFileGivesDefaults()
    {
        const IniParameters p = readIniFile(mDir.filePath(QStringLiteral("nothing-here.ini")));
        QCOMPARE(p.gain, 1.0f);
        QCOMPARE(p.colormap, QStringLiteral("rainbow"));
    }
};

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestReadIniFile)
#include "tst_readinifile.moc"
