// The filter levels as controller operations, and the temporal depth each frame-rate divider gets.

#include "filterpreset.h"

#include <QStringList>
#include <QtTest>

using namespace libtembraqt5;

// Registers FilterLevel with the meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(FilterLevel)

namespace {

// Gives each register the short label the expected strings use, so a write to REGISTER_25_LOW
// reads "reg25low=on" or "reg25low=off".
QString registerName(FilterRegister reg)
{
    switch (reg) {
    case FilterRegister::REGISTER_20: return QStringLiteral("20");
    case FilterRegister::REGISTER_25_LOW: return QStringLiteral("25low");
    case FilterRegister::REGISTER_25_HIGH: return QStringLiteral("25high");
    case FilterRegister::REGISTER_D0: return QStringLiteral("D0");
    }
    // Reached only for a value outside the four enumerators; the "?" then lands in the series and
    // the comparison fails.
    return QStringLiteral("?");
}

// Adds "name=value" only when the optional holds a value, so an unset field leaves no trace;
// converting to double lets QString::arg print float and integer fields alike, e.g. a depth of
// 6.0f as "depth=6" and 0.5 as "param2=0.5".
template <typename T>
void addOptional(QStringList &out, const char *name, const std::optional<T> &value)
{
    if (value)
        out << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(double(*value));
}

// The preset as the series of operations the panel runs, in their order.
QString series(const FilterPreset &preset)
{
    QStringList out;
    // Register writes come first, in the preset's own order, each followed by "pauseN" only when
    // its pause is nonzero: the low preset yields "reg20=on pause20 reg25low=on pause20 regD0=on",
    // its last write having no pause.
    for (const FilterRegisterWrite &write : preset.registerWrites) {
        out << QStringLiteral("reg%1=%2").arg(registerName(write.reg)).arg(write.on ? "on" : "off");
        if (write.pauseAfterMs != 0)
            out << QStringLiteral("pause%1").arg(write.pauseAfterMs);
    }
    addOptional(out, "depth", preset.temporalFilterDepth);
    addOptional(out, "param2", preset.temporalFilterParam2);
    addOptional(out, "param3", preset.temporalFilterParam3);
    // The three enable flags always appear as on or off, while type, kernel, mode and length
    // appear only when set, so the high preset lists a pixel filter type next to "pixel=off".
    out << QStringLiteral("pixel=%1").arg(preset.pixelFilterEnabled ? "on" : "off");
    if (preset.pixelFilterType)
        out << QStringLiteral("type=") + QLatin1String(PixelFilterTypeNames::nameOf(*preset.pixelFilterType));
    addOptional(out, "kernel", preset.pixelFilterKernel);
    out << QStringLiteral("history=%1").arg(preset.historyAverageEnabled ? "on" : "off");
    if (preset.historyAverageMode)
        out << QStringLiteral("mode=") + QLatin1String(HistoryAverageModeNames::nameOf(*preset.historyAverageMode));
    addOptional(out, "length", preset.historyAverageLength);
    out << QStringLiteral("dnn=%1").arg(preset.dnnDenoiseEnabled ? "on" : "off");
    // Entries are joined with single spaces, so expected strings must match that spacing exactly.
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestFilterPreset : public QObject
{
    Q_OBJECT

private slots:
    void preset_data()
    {
        QTest::addColumn<FilterLevel>("level");
        QTest::addColumn<int>("fpsDivider");
        QTest::addColumn<QString>("expected");
        // With no temporal filter every register write is off, without pauses, and no optional
        // field is set.
        const QString none = QStringLiteral("reg25low=off reg20=off regD0=off pixel=off history=off dnn=off");
        QTest::newRow("none") << FilterLevel::NONE << 3 << none;
        // The divider changes nothing where no temporal filter is set.
        QTest::newRow("none, divider 1") << FilterLevel::NONE << 1 << none;
        // The same level gives depth 6 at divider 3 and 12 at divider 1, the values depthOfDivider
        // checks on its own.
        QTest::newRow("low") << FilterLevel::LOW << 3
                             << QStringLiteral("reg20=on pause20 reg25low=on pause20 regD0=on depth=6 param2=0.5 "
                                               "param3=0.5 pixel=off history=off dnn=off");
        QTest::newRow("low, divider 1") << FilterLevel::LOW << 1
                                        << QStringLiteral("reg20=on pause20 reg25low=on pause20 regD0=on depth=12 "
                                                          "param2=0.5 param3=0.5 pixel=off history=off dnn=off");
        // One template serves all high rows: only the depth, filled in by arg, follows the
        // divider.
        const QString high = QStringLiteral(
            "reg25high=on reg20=on regD0=off depth=%1 param2=0.5 param3=0.5 pixel=off "
            "type=PIXEL_FILTER_SIDE_WINDOW_BILATERAL kernel=1 history=off mode=HISTORY_AVERAGE_ROLLING length=4 dnn=on");
        QTest::newRow("high") << FilterLevel::HIGH << 3 << high.arg(6);
        QTest::newRow("high, divider 2") << FilterLevel::HIGH << 2 << high.arg(8);
        // A divider of 100 falls to depth 2, the lowest depth in the divider table.
        QTest::newRow("high, slowest divider") << FilterLevel::HIGH << 100 << high.arg(2);
    }
    void preset()
    {
        QFETCH(FilterLevel, level);
        QFETCH(int, fpsDivider);
        QFETCH(QString, expected);
        QCOMPARE(series(filterPreset(level, fpsDivider)), expected);
    }

    // Dividers 1 to 4 give 12, 8, 6 and 4; 5 and every larger divider, and zero or a negative one,
    // give 2.
    void depthOfDivider_data()
    {
        QTest::addColumn<int>("fpsDivider");
        QTest::addColumn<float>("depth");
        QTest::newRow("1") << 1 << 12.0f;
        QTest::newRow("2") << 2 << 8.0f;
        QTest::newRow("3") << 3 << 6.0f;
        QTest::newRow("4") << 4 << 4.0f;
        QTest::newRow("5") << 5 << 2.0f;
        QTest::newRow("100") << 100 << 2.0f;
        QTest::newRow("0") << 0 << 2.0f;
        QTest::newRow("negative") << -1 << 2.0f;
    }
    void depthOfDivider()
    {
        QFETCH(int, fpsDivider);
        QFETCH(float, depth);
        QCOMPARE(temporalFilterDepthOfFpsDivider(fpsDivider), depth);
    }

    void levelOfName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FilterLevel>("level");
        QTest::newRow("None") << QStringLiteral("None") << FilterLevel::NONE;
        QTest::newRow("Low") << QStringLiteral("Low") << FilterLevel::LOW;
        QTest::newRow("High") << QStringLiteral("High") << FilterLevel::HIGH;
        // The comparison is exact: every other spelling is the high level.
        QTest::newRow("lower case none") << QStringLiteral("none") << FilterLevel::HIGH;
        QTest::newRow("upper case LOW") << QStringLiteral("LOW") << FilterLevel::HIGH;
        QTest::newRow("trailing blank") << QStringLiteral("Low ") << FilterLevel::HIGH;
        // A null QString is not one of the three names either, so it too gives the high level.
        QTest::newRow("empty") << QString() << FilterLevel::HIGH;
    }
    void levelOfName()
    {
        QFETCH(QString, name);
        QFETCH(FilterLevel, level);
        QCOMPARE(filterLevelOfName(name), level);
    }
};

// Runs the slots under a QCoreApplication with no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestFilterPreset)
#include "tst_filterpreset.moc"
