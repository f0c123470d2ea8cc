#include "readinifile.h"

#include "kitregisters.h"
#include "viewerlog.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

#include <cmath>
#include <limits>

using libtembraqt5::IniParameters;

namespace {

// The most a register byte of hundredths holds: emissivity (a fraction in the file, percent at
// the kit), sensitivity and OTF.
constexpr float kByteOfHundredths = 0xFF / 100.0f;
constexpr float kOffsetLowest = libtembraqt5::kOffsetTenthsMin / 10.0f;
constexpr float kOffsetHighest = libtembraqt5::kOffsetTenthsMax / 10.0f;
constexpr float kNoBound = std::numeric_limits<float>::infinity();

QString valueText(const QVariant &value)
{
    // A value with commas is a list to the toolkit's reader.
    return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
}

class IniReader
{
public:
    IniReader(const QString &path, QVector<IniProblem> *problems)
        : mProblems(problems), mSettings(readablePath(path), QSettings::IniFormat)
    {
    }

    // Numbers with the range their control or register holds; 0 lies in every range.
    void read(const QString &key, float *value, float low = -kNoBound, float high = kNoBound)
    {
        const QVariant raw = present(key);
        if (!raw.isValid())
            return;
        bool ok = false;
        const float number = raw.toFloat(&ok); // too large for a float: not ok
        if (!ok || !std::isfinite(number)) {
            *value = 0.0f;
            notANumber(key, raw);
            return;
        }
        *value = std::min(std::max(number, low), high);
        if (*value != number)
            outOfRange(key, raw, QString::number(double(*value)));
    }

    void read(const QString &key, int *value, int low = std::numeric_limits<int>::min(),
              int high = std::numeric_limits<int>::max())
    {
        const QVariant raw = present(key);
        if (!raw.isValid())
            return;
        bool ok = false;
        // Read as text: the toolkit's conversion would wrap 4294967297 to 1.
        const int number = raw.type() == QVariant::String ? raw.toString().toInt(&ok) : 0;
        if (!ok) {
            *value = 0;
            notANumber(key, raw);
            return;
        }
        *value = std::min(std::max(number, low), high);
        if (*value != number)
            outOfRange(key, raw, QString::number(*value));
    }

    void read(const QString &key, bool *value)
    {
        const QVariant raw = present(key);
        if (!raw.isValid())
            return;
        const QString text = raw.toString();
        *value = !(text.isEmpty() || text == QLatin1String("0")
                   || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }

    void read(const QString &key, QString *value, const QString &fallback)
    {
        mKnownKeys << key;
        *value = mSettings.value(key, fallback).toString();
    }

    // Known keys inside a section: all keys are top-level, so these are not read.
    void reportKeysInSections()
    {
        const QStringList keys = mSettings.allKeys();
        for (const QString &key : keys) {
            const int slash = key.lastIndexOf(QLatin1Char('/'));
            if (slash < 0 || !mKnownKeys.contains(key.mid(slash + 1)))
                continue;
            qCWarning(lcViewer) << "[MainWindow::readIniFile] In a section, not read:" << key;
            report(key, 0, QStringLiteral("in a section, where no key is read"));
        }
    }

private:
    // The key's value, or an invalid one when the file does not have it.
    QVariant present(const QString &key)
    {
        mKnownKeys << key;
        return mSettings.contains(key) ? mSettings.value(key) : QVariant();
    }

    // The file the toolkit reads. A line that opens a section without closing it would put every
    // later key into a section of that name, where none is read; such lines are commented out in
    // a copy, which is read instead. So is a byte-order mark, which would become part of the
    // first key.
    QString readablePath(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return path;
        QByteArray text = file.readAll();
        bool changed = false;
        if (text.startsWith("\xEF\xBB\xBF")) {
            text.remove(0, 3);
            changed = true;
        }
        QList<QByteArray> lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (!line.startsWith('[') || line.contains(']'))
                continue;
            qCWarning(lcViewer) << "[MainWindow::readIniFile] Line" << i + 1 << "opens no section, skipped:" << line;
            report(QString(), i + 1,
                   QStringLiteral("\"%1\" opens no section (no \"]\"), skipped").arg(QString::fromUtf8(line)));
            lines[i].prepend(';');
            changed = true;
        }
        if (!changed)
            return path;
        const QByteArray readable = lines.join('\n');
        if (!mCopy.open() || mCopy.write(readable) != readable.size()) {
            qCWarning(lcViewer) << "[MainWindow::readIniFile] Cannot write a readable copy:" << mCopy.errorString();
            return path;
        }
        mCopy.close(); // the file stays until the reader goes
        return mCopy.fileName();
    }

    void notANumber(const QString &key, const QVariant &raw)
    {
        qCWarning(lcViewer) << "[MainWindow::readIniFile] Not a number, read as 0:" << key << valueText(raw);
        report(key, 0, QStringLiteral("\"%1\" is not a number, read as 0").arg(valueText(raw)));
    }

    void outOfRange(const QString &key, const QVariant &raw, const QString &kept)
    {
        qCWarning(lcViewer) << "[MainWindow::readIniFile] Out of range, read as" << kept << ":" << key
                            << valueText(raw);
        report(key, 0, QStringLiteral("%1 is out of range, read as %2").arg(valueText(raw), kept));
    }

    void report(const QString &key, int line, const QString &reason)
    {
        if (mProblems)
            mProblems->append(IniProblem{key, line, reason});
    }

    QVector<IniProblem> *mProblems;
    QStringList mKnownKeys;
    QTemporaryFile mCopy; // lives as long as the settings that read it
    QSettings mSettings;
};

} // namespace

IniParameters readIniFile(const QString &path, QVector<IniProblem> *problems)
{
    IniReader ini(path, problems);
    IniParameters p;
    ini.read(QStringLiteral("default_settings"), &p.default_settings);
    ini.read(QStringLiteral("gain"), &p.gain);
    ini.read(QStringLiteral("emissivity"), &p.emissivity, 0.0f, kByteOfHundredths);
    ini.read(QStringLiteral("sensitivity"), &p.sensitivity, 0.0f, kByteOfHundredths);
    ini.read(QStringLiteral("temp_offset"), &p.temp_offset, kOffsetLowest, kOffsetHighest);
    ini.read(QStringLiteral("filter_level"), &p.filter_level, QStringLiteral("low"));
    ini.read(QStringLiteral("colormap"), &p.colormap, QStringLiteral("rainbow"));
    ini.read(QStringLiteral("record_save_path"), &p.record_save_path, QStringLiteral("C:/TembraEvkViewer/output/"));
    ini.read(QStringLiteral("otf"), &p.otf, 0.0f, kByteOfHundredths);
    ini.read(QStringLiteral("ambient_correction"), &p.ambient_correction);
    ini.read(QStringLiteral("record_add_header"), &p.record_add_header);
    // A negative limit would never be reached: the panel compares it with unsigned counts.
    ini.read(QStringLiteral("recording_autostop_by_sec"), &p.recording_autostop_by_sec, 0);
    ini.read(QStringLiteral("recording_autostop_by_frames"), &p.recording_autostop_by_frames, 0);
    ini.read(QStringLiteral("pw_heatup_compensation"), &p.pw_heatup_compensation);
    ini.read(QStringLiteral("pw_heatup_compensation_algo"), &p.pw_heatup_compensation_algo);
    ini.read(QStringLiteral("pw_heatup_compensation_a0"), &p.pw_heatup_compensation_a0);
    ini.read(QStringLiteral("pw_heatup_compensation_a1"), &p.pw_heatup_compensation_a1);
    ini.read(QStringLiteral("sse_enable"), &p.sse_enable);
    ini.read(QStringLiteral("with_window"), &p.with_window);
    ini.read(QStringLiteral("dnlce_enable"), &p.dnlce_enable);
    ini.read(QStringLiteral("test_mode_contour_threshold"), &p.test_mode_contour_threshold);
    for (int set = 0; set < libtembraqt5::kIfovParameterSets; ++set) {
        for (int i = 0; i < libtembraqt5::kIfovParametersPerSet; ++i)
            ini.read(IniParameters::correctionKey(set, i), &p.correctionParameters[set][i]);
    }
    ini.reportKeysInSections();
    return p;
}
