// A kit's identity and defaults, and its register values, as the kit panel's controls show them.

#include "kitcontrolvalues.h"

#include <QtTest>

using namespace libtembraqt5;

// Lets FilterLevel serve as a data column in fromKitDefaults.
Q_DECLARE_METATYPE(FilterLevel)

class TestKitControlValues : public QObject
{
    Q_OBJECT

private slots:
    // Codes 2, 3 and 4 select list entries 0, 1 and 2 (factors 0.25, 0.5 and 1), code 0 also shows
    // entry 2, and code 1 is automatic with no entry; any other code is shown as automatic too,
    // but isKitCode false sets it apart from code 1.
    void gainOfCode_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("isAuto");
        QTest::addColumn<int>("listIndex");
        QTest::addColumn<bool>("isKitCode");
        QTest::newRow("0 shows factor 1") << 0 << false << 2 << true;
        QTest::newRow("1 automatic") << 1 << true << -1 << true;
        QTest::newRow("2 factor 0.25") << 2 << false << 0 << true;
        QTest::newRow("3 factor 0.5") << 3 << false << 1 << true;
        QTest::newRow("4 factor 1") << 4 << false << 2 << true;
        QTest::newRow("5 unknown") << 5 << true << -1 << false;
        QTest::newRow("255 unknown") << 255 << true << -1 << false;
        QTest::newRow("negative unknown") << -1 << true << -1 << false;
    }
    void gainOfCode()
    {
        QFETCH(int, code);
        QFETCH(bool, isAuto);
        QFETCH(int, listIndex);
        QFETCH(bool, isKitCode);
        const GainControl gain = gainControlOfCode(code);
        QCOMPARE(gain.isAuto, isAuto);
        QCOMPARE(gain.listIndex, listIndex);
        QCOMPARE(gain.isKitCode, isKitCode);
    }

    // One register byte read three ways: the emissivity maximum is 100 up to a value of 100 and
    // the value itself above; sensitivity is the value in hundredths; the offset is the value in
    // tenths.
    void registerValues_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("emissivityMaximum");
        QTest::addColumn<double>("sensitivity");
        QTest::addColumn<double>("tempOffset");
        QTest::newRow("0") << 0 << 100 << 0.0 << 0.0;
        QTest::newRow("1") << 1 << 100 << 0.01 << 0.1;
        QTest::newRow("97") << 97 << 100 << 0.97 << 9.7;
        QTest::newRow("100") << 100 << 100 << 1.0 << 10.0;
        QTest::newRow("120") << 120 << 120 << 1.2 << 12.0;
        // The offset register is a signed byte: from 128 on it counts below zero.
        QTest::newRow("127") << 127 << 127 << 1.27 << 12.7;
        // From 128 the offset is the value less 256, in tenths: 200 gives -56, shown as -5.6, and
        // 255 gives -1, shown as -0.1.
        QTest::newRow("128") << 128 << 128 << 1.28 << -12.8;
        QTest::newRow("200") << 200 << 200 << 2.0 << -5.6;
        QTest::newRow("255") << 255 << 255 << 2.55 << -0.1;
    }
    void registerValues()
    {
        QFETCH(int, value);
        QFETCH(int, emissivityMaximum);
        QFETCH(double, sensitivity);
        QFETCH(double, tempOffset);
        QCOMPARE(emissivityMaximumOf(value), emissivityMaximum);
        QCOMPARE(sensitivityOfRegisterValue(value), sensitivity);
        QCOMPARE(tempOffsetOfRegisterValue(value), tempOffset);
    }

    // A known module shows one decimal in steps of 0.1 up to 12.7 either way; an unknown one shows
    // two decimals in steps of 0.05 up to 6.35, which is likewise 127 steps.
    void offsetRange_data()
    {
        QTest::addColumn<bool>("isUnknownModule");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("singleStep");
        QTest::addColumn<double>("limit");
        QTest::newRow("known module") << false << 1 << 0.1 << 12.7;
        QTest::newRow("unknown module") << true << 2 << 0.05 << 6.35;
    }
    void offsetRange()
    {
        QFETCH(bool, isUnknownModule);
        QFETCH(int, decimals);
        QFETCH(double, singleStep);
        QFETCH(double, limit);
        const TempOffsetRange range = tempOffsetRangeOf(isUnknownModule);
        QCOMPARE(range.decimals, decimals);
        QCOMPARE(range.singleStep, singleStep);
        // The range is symmetric: its minimum is the negated limit.
        QCOMPARE(range.minimum, -limit);
        QCOMPARE(range.maximum, limit);
    }

    // Each row sets a kit's default fields and the two flags, then names what the panel should
    // show for them.
    void fromKitDefaults_data()
    {
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("emissivity");
        QTest::addColumn<int>("sensitivity");
        QTest::addColumn<int>("tempOffsetTenths");
        QTest::addColumn<QString>("filterLevel");
        QTest::addColumn<QString>("colormap");
        QTest::addColumn<bool>("isUnknownModule");
        QTest::addColumn<bool>("noIniDefaults");
        // Expected.
        QTest::addColumn<int>("listIndex");
        QTest::addColumn<int>("emissivityMaximum");
        QTest::addColumn<double>("sensitivityFactor");
        QTest::addColumn<double>("tempOffset");
        QTest::addColumn<int>("offsetDecimals");
        QTest::addColumn<FilterLevel>("level");
        QTest::addColumn<bool>("sendsOtf");

        // Gain code 1 is automatic, so no list entry; emissivity 97 keeps the maximum at 100; a
        // sensitivity of 100 reads as factor 1.0.
        QTest::newRow("kit's own defaults") << 1 << 97 << 100 << 0 << "Low" << "INFERNO" << false << false << -1
                                            << 100 << 1.0 << 0.0 << 1 << FilterLevel::LOW << true;
        // The defaults carry the offset as signed tenths, not as the register byte.
        QTest::newRow("ini defaults") << 3 << 120 << 85 << -56 << "High" << "HEATED_IRON" << false << false << 1
                                      << 120 << 0.85 << -5.6 << 1 << FilterLevel::HIGH << true;
        // For an unknown module the offset of 35 tenths still reads 3.5, but the range switches to
        // two decimals.
        QTest::newRow("unknown module") << 4 << 95 << 100 << 35 << "None" << "BONE" << true << false << 2 << 100
                                        << 1.0 << 3.5 << 2 << FilterLevel::NONE << true;
        // With no ini defaults the OTF value is not sent, even though the kit's info carries one.
        QTest::newRow("no ini defaults: no OTF") << 0 << 97 << 100 << 0 << "None" << "INFERNO" << false << true
                                                 << 2 << 100 << 1.0 << 0.0 << 1 << FilterLevel::NONE << false;
        // Lower-case "low" is not an exact match and so gives the high level, as in
        // filterLevelOfName.
        QTest::newRow("other filter text") << 2 << 97 << 100 << 0 << "low" << "PLASMA" << false << false << 0
                                           << 100 << 1.0 << 0.0 << 1 << FilterLevel::HIGH << true;
    }
    void fromKitDefaults()
    {
        QFETCH(int, gain);
        QFETCH(int, emissivity);
        QFETCH(int, sensitivity);
        QFETCH(int, tempOffsetTenths);
        QFETCH(QString, filterLevel);
        QFETCH(QString, colormap);
        QFETCH(bool, isUnknownModule);
        QFETCH(bool, noIniDefaults);
        QFETCH(int, listIndex);
        QFETCH(int, emissivityMaximum);
        QFETCH(double, sensitivityFactor);
        QFETCH(double, tempOffset);
        QFETCH(int, offsetDecimals);
        QFETCH(FilterLevel, level);
        QFETCH(bool, sendsOtf);

        TembraDeviceInfo info;
        info.mDefaultGain = gain;
        info.mDefaultEmissivity = emissivity;
        info.mDefaultSensitivity = sensitivity;
        info.mDefaultTempOffset = tempOffsetTenths;
        // The same OTF value goes into every row, so a row that sends it can check for 17.
        info.mDefaultOtf = 17;
        info.mFilterLevel = filterLevel;
        info.mColormap = colormap;

        const KitControlValues values = controlValuesFromKitDefaults(info, isUnknownModule, noIniDefaults);
        // The whole gain control must equal what gainControlOfCode gives, and the list index is
        // also pinned to the table's value.
        QCOMPARE(values.gain, gainControlOfCode(gain));
        QCOMPARE(values.gain.listIndex, listIndex);
        QCOMPARE(values.emissivity, emissivity);
        QCOMPARE(values.emissivityMaximum, emissivityMaximum);
        QCOMPARE(values.sensitivity, sensitivityFactor);
        QCOMPARE(values.tempOffset, tempOffset);
        QCOMPARE(values.tempOffsetRange.decimals, offsetDecimals);
        // The colormap name passes through unchanged as the palette.
        QCOMPARE(values.colorPalette, colormap);
        QCOMPARE(values.filterLevel, level);
        // otf is an optional: present only when the defaults are sent, and then holding the kit's
        // value.
        QCOMPARE(values.otf.has_value(), sendsOtf);
        if (sendsOtf)
            QCOMPARE(*values.otf, 17);
    }
};

QTEST_GUILESS_MAIN(TestKitControlValues)
#include "tst_kitcontrolvalues.moc"
