#include "readinifile.h"

#include <QDebug>
#include <QSettings>

using libtembraqt5::IniParameters;

namespace {

class IniReader
{
public:
    explicit IniReader(const QString &path) : mSettings(path, QSettings::IniFormat) {}

    void read(const QString &key, float *value) const
    {
        if (!mSettings.contains(key))
            return;
        bool ok = false;
        *value = mSettings.value(key).toFloat(&ok);
        if (!ok)
            notANumber(key);
    }

    void read(const QString &key, int *value) const
    {
        if (!mSettings.contains(key))
            return;
        bool ok = false;
        *value = mSettings.value(key).toInt(&ok);
        if (!ok)
            notANumber(key);
    }

    void read(const QString &key, bool *value) const
    {
        if (!mSettings.contains(key))
            return;
        const QString text = mSettings.value(key).toString();
        *value = !(text.isEmpty() || text == QLatin1String("0")
                   || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }

    void read(const QString &key, QString *value, const QString &fallback) const
    {
        *value = mSettings.value(key, fallback).toString();
    }

private:
    void notANumber(const QString &key) const
    {
        qDebug() << "[MainWindow::readIniFile] Not a number, read as 0:" << key
                 << mSettings.value(key).toString();
    }

    QSettings mSettings;
};

} // namespace

IniParameters readIniFile(const QString &path)
{
    const IniReader ini(path);
    IniParameters p;
    ini.read(QStringLiteral("default_settings"), &p.default_settings);
    ini.read(QStringLiteral("gain"), &p.gain);
    ini.read(QStringLiteral("emissivity"), &p.emissivity);
    ini.read(QStringLiteral("sensitivity"), &p.sensitivity);
    ini.read(QStringLiteral("temp_offset"), &p.temp_offset);
    ini.read(QStringLiteral("filter_level"), &p.filter_level, QStringLiteral("low"));
    ini.read(QStringLiteral("colormap"), &p.colormap, QStringLiteral("rainbow"));
    ini.read(QStringLiteral("record_save_path"), &p.record_save_path, QStringLiteral("C:/TembraEvkViewer/output/"));
    ini.read(QStringLiteral("otf"), &p.otf);
    ini.read(QStringLiteral("ambient_correction"), &p.ambient_correction);
    ini.read(QStringLiteral("record_add_header"), &p.record_add_header);
    ini.read(QStringLiteral("recording_autostop_by_sec"), &p.recording_autostop_by_sec);
    ini.read(QStringLiteral("recording_autostop_by_frames"), &p.recording_autostop_by_frames);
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
    return p;
}
