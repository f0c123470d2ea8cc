/*
 * Tests TembraDevice through its serial transport TembraEvkPort. Each test calls directly the
 * slots that a device reply or an ini file would reach, then reads the outcome from snapshot(),
 * the captured log and signal spies. An identity reply carries hex fields that set the module
 * name, variant, board flags, firmware version, serial number and numeric defaults, and it
 * announces tembraInfoReady. applyIniParameters overrides the numeric defaults only when an ini
 * file exists, takes the filter, colormap and autostop values even without one, and announces
 * tembraIniReady with the file flag. The tests also pin the meta-object signatures that other code
 * looks up by text, and check that snapshot() copies stay whole while another thread writes.
 */
#include "logcapture.h"
#include "metatypes.h"
#include "tembraevkport.h"
#include "tembraevksocket.h"

#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace libtembraqt5;
using tembratest::LogCapture;

namespace {

// An identity reply with the simulator's usual values and the given sensor type and module code.
void identityReply(TembraDevice &device, const QString &tembraType, const QString &mt,
                   const QString &sn = QStringLiteral("010203040506"), const QString &fv = QStringLiteral("2105"),
                   const QString &tempOffset = QStringLiteral("F6"))
{
    // Argument order is module type, serial, firmware, gain, emissivity, sensitivity, temperature
    // offset, sensor type and otf. The fixed bytes 01, 61, 64 and 00 read back as gain 1,
    // emissivity 97, sensitivity 100 and otf 0.
    device.readingTembraInfoRRSE(mt, sn, fv, QStringLiteral("01"), QStringLiteral("61"), QStringLiteral("64"),
                                 tempOffset, tembraType, QStringLiteral("00"));
}

void applyIni(TembraDevice &device, bool hasInitFile, float gain, float emissivity, float sensitivity,
              float tempOffset, float otf, const QString &filterLevel = QStringLiteral("low"),
              const QString &colormap = QStringLiteral("inferno"))
{
    // The last three arguments are the header flag and the two recording autostop limits, here off
    // and 0.
    device.applyIniParameters(hasInitFile, gain, emissivity, sensitivity, tempOffset, otf, filterLevel, colormap,
                              false, 0, 0);
}

} // namespace

class TestTembraDevice : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test slot.
    void initTestCase() { registerTembraMetaTypes(); }

    void initialValues()
    {
        TembraEvkPort device;
        QVERIFY(!device.isUnknownModule());
        QVERIFY(!device.noIniDefaults());
        QVERIFY(!device.isQuarvel());
        QVERIFY(!device.isVantrel());
        const TembraDeviceInfo info = device.snapshot();
        // With no reply yet, the serial number is the bare "SN" prefix; variant 9 and an empty
        // name are also what an unlisted module gets.
        QCOMPARE(info.mSerialNumber, QStringLiteral("SN"));
        QVERIFY(info.mFirmwareVersion.isEmpty());
        QVERIFY(info.mModuleName.isEmpty());
        QCOMPARE(info.mModuleVariant, 9);
        QCOMPARE(info.mDefaultGain, 1);
        QCOMPARE(info.mDefaultEmissivity, 97);
        QCOMPARE(info.mDefaultSensitivity, 100);
        QCOMPARE(info.mDefaultTempOffset, 0);
        QCOMPARE(info.mDefaultOtf, 0);
        QCOMPARE(info.mFilterLevel, QStringLiteral("Low"));
        QCOMPARE(info.mColormap, QStringLiteral("INFERNO"));
        QCOMPARE(info.mRecordingAutostopBySec, 0);
        QCOMPARE(info.mRecordingAutostopByFrames, 0);
    }

    // Signals and slots as other code names them by signature text: the interface declares them,
    // the serial transport declares its four slots again, the TCP transport only the signal of
    // its connection check.
    void signatures()
    {
        const auto ownMethods = [](const QMetaObject *mo) {
            QStringList methods;
            // Starting at methodOffset skips what base classes declare, so each list holds only
            // the class's own signals and slots, in the order its meta-object gives them.
            for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
                methods << QString::fromLatin1(mo->method(i).methodSignature());
            return methods;
        };
        const QStringList transportSlots = {"close()", "handleReadyRead()", "handleWriteRequest(QByteArray)",
                                            "handleTembraEvkStateChanged(libtembraqt5::TembraEvkState)"};
        const QStringList device = ownMethods(&TembraDevice::staticMetaObject);
        for (const QString &method : transportSlots
                 + QStringList{"dataPacketReady(QByteArray)", "tembraInfoReady()", "tembraIniReady(bool)",
                               "readingTembraInfoRRSE(QString,QString,QString,QString,QString,QString,QString,"
                               "QString,QString)",
                               "setBoardFlags(bool,bool)"})
            QVERIFY2(device.contains(method), qPrintable(method));
        // An exact comparison: an added, removed or reordered method in either transport fails
        // here.
        QCOMPARE(ownMethods(&TembraEvkPort::staticMetaObject), transportSlots);
        QCOMPARE(ownMethods(&TembraEvkSocket::staticMetaObject), QStringList{"connectionCheckDue()"});
    }

    // The module table. Every row starts from an earlier "VK3310LA2 | " reply and the given
    // flags, so that a field left unchanged, set and cleared all read differently.
    void moduleTable_data()
    {
        QTest::addColumn<QString>("tembraType");
        QTest::addColumn<QString>("mt");
        QTest::addColumn<bool>("startFlags");  // quarvel, vantrel and unknown all set, or all clear
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("quarvel");
        QTest::addColumn<bool>("vantrel");
        QTest::addColumn<bool>("unknown");

        // kept is the name that the earlier 04/14 reply leaves; the rows expecting it are those
        // whose reply changes nothing.
        const QString kept = QStringLiteral("VK3310LA2 | ");
        // Types 04 and 05 clear quarvel and set vantrel; modules 13 to 15 name VK3310LA1 to LA3
        // with variants 1 to 3.
        QTest::newRow("04/13") << "04" << "13" << true << "VK3310LA1 | " << 1 << false << true << false;
        QTest::newRow("05/14") << "05" << "14" << true << "VK3310LA2 | " << 2 << false << true << false;
        QTest::newRow("04/15 from clear") << "04" << "15" << false << "VK3310LA3 | " << 3 << false << true << false;
        // An unlisted module under 04 or 05 empties the name, gives variant 9 and marks the module
        // unknown, even from clear flags.
        QTest::newRow("05/16 unknown") << "05" << "16" << false << "" << 9 << false << true << true;
        // Types 06 and 07 set quarvel and leave vantrel as it was; modules 28 and 29 name
        // VK3320LA1 and LA4 with variants 7 and 8.
        QTest::newRow("06/28") << "06" << "28" << true << "VK3320LA1 | " << 7 << true << true << false;
        QTest::newRow("07/29 from clear") << "07" << "29" << false << "VK3320LA4 | " << 8 << true << false << false;
        // An unlisted module under 06 clears the unknown flag that was set, yet still empties the
        // name and gives variant 9.
        QTest::newRow("06/30 not listed") << "06" << "30" << true << "" << 9 << true << true << false;
        // Types 08 and 09 set vantrel and leave quarvel as it was; modules 13 to 15 name VK3330LA1
        // to LA3.
        QTest::newRow("08/13") << "08" << "13" << true << "VK3330LA1 | " << 1 << true << true << false;
        QTest::newRow("09/14 from clear") << "09" << "14" << false << "VK3330LA2 | " << 2 << false << true << false;
        QTest::newRow("08/15") << "08" << "15" << true << "VK3330LA3 | " << 3 << true << true << false;
        QTest::newRow("09/16 unknown") << "09" << "16" << true << "" << 9 << true << true << true;
        // Other types, and a type that isn't hex, leave the name, the variant and all three flags
        // as they were.
        QTest::newRow("0A other set") << "0A" << "13" << true << kept << 2 << true << true << true;
        QTest::newRow("03 other clear") << "03" << "28" << false << kept << 2 << false << false << false;
        QTest::newRow("unparsable type") << "Z4" << "13" << true << kept << 2 << true << true << true;
        // A module code that isn't hex counts as an unlisted module of its type.
        QTest::newRow("unparsable module") << "04" << "1G" << true << "" << 9 << false << true << true;
    }

    void moduleTable()
    {
        QFETCH(QString, tembraType);
        QFETCH(QString, mt);
        QFETCH(bool, startFlags);
        QFETCH(QString, name);
        QFETCH(int, variant);
        QFETCH(bool, quarvel);
        QFETCH(bool, vantrel);
        QFETCH(bool, unknown);

        TembraEvkPort device;
        identityReply(device, "04", "14");
        // setBoardFlags takes quarvel first and vantrel second.
        device.setBoardFlags(startFlags, startFlags);
        device.setUnknownModule(startFlags);
        // The spy is made after the first reply, so it counts only the second.
        QSignalSpy infoReady(&device, &TembraDevice::tembraInfoReady);

        identityReply(device, tembraType, mt);
        const TembraDeviceInfo info = device.snapshot();
        QCOMPARE(info.mModuleName, name);
        QCOMPARE(info.mModuleVariant, variant);
        QCOMPARE(device.isQuarvel(), quarvel);
        QCOMPARE(device.isVantrel(), vantrel);
        QCOMPARE(device.isUnknownModule(), unknown);
        // Whatever the module, the rest of the reply is taken and announced.
        QCOMPARE(info.mFirmwareVersion, QStringLiteral("2.1.5"));
        // F6 as a signed byte is -10.
        QCOMPARE(info.mDefaultTempOffset, -10);
        QCOMPARE(infoReady.count(), 1);
    }

    void firmwareVersion_data()
    {
        QTest::addColumn<QString>("fv");
        QTest::addColumn<QString>("version");
        // Firmware is two hex bytes: the first byte's high and low digits are major and minor, and
        // the whole second byte is the patch, so 2105 reads 2.1.5 and A0FF reads 10.0.255.
        QTest::newRow("21 05") << "2105" << "2.1.5";
        QTest::newRow("21 1A") << "211A" << "2.1.26";
        QTest::newRow("A0 FF") << "A0FF" << "10.0.255";
        QTest::newRow("lower case") << "2b0c" << "2.11.12";
        QTest::newRow("unparsable") << "Z1QQ" << "0.0.0";
        // A byte that doesn't parse as two hex digits becomes 0 on its own: "-1" and " 5" each
        // zero one part and leave the other.
        QTest::newRow("signed first byte") << "-105" << "0.0.5";
        QTest::newRow("blank in second byte") << "21 5" << "2.1.0";
        // Missing bytes count as 0.
        QTest::newRow("short") << "21" << "2.1.0";
        QTest::newRow("empty") << "" << "0.0.0";
    }

    void firmwareVersion()
    {
        QFETCH(QString, fv);
        QFETCH(QString, version);
        TembraEvkPort device;
        identityReply(device, "04", "13", "010203040506", fv);
        QCOMPARE(device.snapshot().mFirmwareVersion, version);
    }

    void replyValues_data()
    {
        QTest::addColumn<QString>("tempOffset");
        QTest::addColumn<int>("offset");
        // The offset is one signed hex byte: F6 is 246 - 256 = -10, and 80 is -128.
        QTest::newRow("F6") << "F6" << -10;
        QTest::newRow("0A") << "0A" << 10;
        QTest::newRow("7F") << "7F" << 127;
        QTest::newRow("80") << "80" << -128;
        QTest::newRow("FF") << "FF" << -1;
        QTest::newRow("unparsable") << "G0" << 0;
        QTest::newRow("lower case") << "f6" << -10;
        // Exactly two digits: no sign, no blank, no third digit.
        QTest::newRow("minus one") << "-1" << 0;
        QTest::newRow("leading blank") << " 5" << 0;
        QTest::newRow("plus sign") << "+A" << 0;
        QTest::newRow("one digit") << "5" << 0;
        QTest::newRow("three digits") << "0F6" << 0;
    }

    void replyValues()
    {
        QFETCH(QString, tempOffset);
        QFETCH(int, offset);
        TembraEvkPort device;
        // Gain 03, emissivity 5F, sensitivity 6E and otf 1C read as 3, 95, 110 and 28; the serial
        // number is stored with an "SN" prefix.
        device.readingTembraInfoRRSE("13", "A1B2C3D4E5F6", "2105", "03", "5F", "6E", tempOffset, "04", "1C");
        const TembraDeviceInfo info = device.snapshot();
        QCOMPARE(info.mDefaultTempOffset, offset);
        QCOMPARE(info.mDefaultGain, 3);
        QCOMPARE(info.mDefaultEmissivity, 95);
        QCOMPARE(info.mDefaultSensitivity, 110);
        QCOMPARE(info.mDefaultOtf, 28);
        QCOMPARE(info.mSerialNumber, QStringLiteral("SNA1B2C3D4E5F6"));
    }

    void serialNumberFromFirstReplyOnly()
    {
        TembraEvkPort device;
        identityReply(device, "04", "13", "010203040506");
        // The second reply's serial is ignored, while other fields of a later reply are still
        // taken, as moduleTable's second reply shows.
        identityReply(device, "04", "13", "FFFFFFFFFFFF");
        QCOMPARE(device.snapshot().mSerialNumber, QStringLiteral("SN010203040506"));
    }

    void identityLogLines()
    {
        TembraEvkPort device;
        LogCapture log;
        // Sensor type 06 logs as 6 and module 29 as its hex value 41; the text, spacing and order
        // of every line are compared.
        identityReply(device, "06", "29");
        const QStringList expected = {
            "readingTembraInfo:: tembratype =  6",
            "readingTembraInfo:: moduleType =  41",
            "readingTembraInfo:: mSerialNumber =  \"SN010203040506\"",
            "Firmware Version =  \"2.1.5\"",
            "Module Type =  \"VK3320LA4 | \"",
            "mDefaultGain =  1",
            "mDefaultEmissivity =  97",
            "mDefaultSensitivity =  100",
            "mDefaultOtf =  0",
            "mDefaultTempOffset(readingTembraInfoRRSE) =  -10",
        };
        QCOMPARE(log.lines(), expected);
    }

    // Scaled values are rounded to the nearest register unit; the offset is held within one
    // signed byte of tenths and says so.
    void iniDefaults_data()
    {
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("emissivity");
        QTest::addColumn<float>("sensitivity");
        QTest::addColumn<float>("tempOffset");
        QTest::addColumn<float>("otf");
        QTest::addColumn<int>("gainCode");
        QTest::addColumn<int>("emissivityPercent");
        QTest::addColumn<int>("sensitivityCode");
        QTest::addColumn<int>("offsetTenths");
        QTest::addColumn<int>("otfCode");
        QTest::addColumn<bool>("clamped");

        // Gain maps to codes, not a scale: 0.25, 0.5 and 1.0 give 2, 3 and 4, while 2.0 gives 1.
        QTest::newRow("gain 0.25") << 0.25f << 97.0f << 1.0f << 0.0f << 0.0f << 2 << 97 << 100 << 0 << 0 << false;
        QTest::newRow("gain 0.5") << 0.5f << 97.0f << 1.0f << 0.0f << 0.0f << 3 << 97 << 100 << 0 << 0 << false;
        QTest::newRow("gain 1.0") << 1.0f << 97.0f << 1.0f << 0.0f << 0.0f << 4 << 97 << 100 << 0 << 0 << false;
        QTest::newRow("gain 2.0") << 2.0f << 97.0f << 1.0f << 0.0f << 0.0f << 1 << 97 << 100 << 0 << 0 << false;
        // Sensitivity is stored in hundredths (1.05 as 105); emissivity is a percent rounded to
        // the nearest (96.6 to 97).
        QTest::newRow("sensitivity 1.05") << 0.5f << 95.0f << 1.05f << 0.0f << 0.0f << 3 << 95 << 105 << 0 << 0
                                          << false;
        QTest::newRow("sensitivity 0.95") << 0.5f << 95.0f << 0.95f << 0.0f << 0.0f << 3 << 95 << 95 << 0 << 0
                                          << false;
        QTest::newRow("sensitivity 1.1") << 0.5f << 95.0f << 1.1f << 0.0f << 0.0f << 3 << 95 << 110 << 0 << 0
                                         << false;
        QTest::newRow("emissivity 96.6") << 1.0f << 96.6f << 1.0f << 0.0f << 0.0f << 4 << 97 << 100 << 0 << 0
                                         << false;
        // The offset is stored in tenths within a signed byte, so 12.7 and -12.8 are the last
        // values that fit; 13.0 and -20.0 are held at 127 and -128 and the clamp is logged.
        QTest::newRow("offset 1.7") << 1.0f << 97.0f << 1.0f << 1.7f << 0.0f << 4 << 97 << 100 << 17 << 0 << false;
        QTest::newRow("offset -2.3") << 1.0f << 97.0f << 1.0f << -2.3f << 0.0f << 4 << 97 << 100 << -23 << 0
                                     << false;
        QTest::newRow("offset 12.7") << 1.0f << 97.0f << 1.0f << 12.7f << 0.0f << 4 << 97 << 100 << 127 << 0
                                     << false;
        QTest::newRow("offset -12.8") << 1.0f << 97.0f << 1.0f << -12.8f << 0.0f << 4 << 97 << 100 << -128 << 0
                                      << false;
        QTest::newRow("offset 13.0") << 1.0f << 97.0f << 1.0f << 13.0f << 0.0f << 4 << 97 << 100 << 127 << 0
                                     << true;
        QTest::newRow("offset -20.0") << 1.0f << 97.0f << 1.0f << -20.0f << 0.0f << 4 << 97 << 100 << -128 << 0
                                      << true;
        // 1e30 tenths is far beyond any int, yet it must still come out as 127.
        QTest::newRow("offset huge") << 1.0f << 97.0f << 1.0f << 1e30f << 0.0f << 4 << 97 << 100 << 127 << 0
                                     << true;
        // otf is stored in hundredths, so 0.29 becomes 29.
        QTest::newRow("otf 0.29") << 1.0f << 97.0f << 1.0f << 0.0f << 0.29f << 4 << 97 << 100 << 0 << 29 << false;
        QTest::newRow("otf -0.07") << 1.0f << 97.0f << 1.0f << 0.0f << -0.07f << 4 << 97 << 100 << 0 << -7
                                   << false;
        // Exact halves go away from zero on the negative side as on the positive one.
        QTest::newRow("otf 0.125") << 1.0f << 97.0f << 1.0f << 0.0f << 0.125f << 4 << 97 << 100 << 0 << 13
                                   << false;
        QTest::newRow("otf -0.125") << 1.0f << 97.0f << 1.0f << 0.0f << -0.125f << 4 << 97 << 100 << 0 << -13
                                    << false;
        // 0.25 is 2.5 tenths and rounds to 3; -0.25 goes to -3.
        QTest::newRow("offset 0.25") << 1.0f << 97.0f << 1.0f << 0.25f << 0.0f << 4 << 97 << 100 << 3 << 0
                                     << false;
        QTest::newRow("offset -0.25") << 1.0f << 97.0f << 1.0f << -0.25f << 0.0f << 4 << 97 << 100 << -3 << 0
                                      << false;
    }

    void iniDefaults()
    {
        QFETCH(float, gain);
        QFETCH(float, emissivity);
        QFETCH(float, sensitivity);
        QFETCH(float, tempOffset);
        QFETCH(float, otf);
        QFETCH(int, gainCode);
        QFETCH(int, emissivityPercent);
        QFETCH(int, sensitivityCode);
        QFETCH(int, offsetTenths);
        QFETCH(int, otfCode);
        QFETCH(bool, clamped);

        TembraEvkPort device;
        // The spy and the log start before applyIni, so its signal and log lines are caught.
        QSignalSpy iniReady(&device, &TembraDevice::tembraIniReady);
        LogCapture log;
        applyIni(device, true, gain, emissivity, sensitivity, tempOffset, otf);
        const TembraDeviceInfo info = device.snapshot();
        QCOMPARE(info.mDefaultGain, gainCode);
        QCOMPARE(info.mDefaultEmissivity, emissivityPercent);
        QCOMPARE(info.mDefaultSensitivity, sensitivityCode);
        QCOMPARE(info.mDefaultTempOffset, offsetTenths);
        QCOMPARE(info.mDefaultOtf, otfCode);
        // The clamp message appears only in rows flagged clamped.
        QCOMPARE(log.contains("temp_offset out of range, clamped to"), clamped);
        QVERIFY(!device.noIniDefaults());
        QCOMPARE(iniReady.count(), 1);
        // The signal's one argument is the hasInitFile flag.
        QCOMPARE(iniReady.first().first().toBool(), true);
    }

    void withoutIniFileKeepsNumericDefaults()
    {
        TembraEvkPort device;
        // Offset 0A gives a reply default of 10 to compare against later.
        device.readingTembraInfoRRSE("13", "010203040506", "2105", "03", "5F", "6E", "0A", "04", "1C");
        const TembraDeviceInfo before = device.snapshot();
        QSignalSpy iniReady(&device, &TembraDevice::tembraIniReady);
        LogCapture log;
        // No file, then gain, emissivity, sensitivity, offset and otf that would each change a
        // default, filter "none", colormap "Bone", header flag on, and autostop limits of 30
        // seconds and 500 frames.
        device.applyIniParameters(false, 0.25f, 50.0f, 2.0f, 40.0f, 1.0f, "none", "Bone", true, 30, 500);
        const TembraDeviceInfo info = device.snapshot();
        QCOMPARE(info.mDefaultGain, before.mDefaultGain);
        QCOMPARE(info.mDefaultEmissivity, before.mDefaultEmissivity);
        QCOMPARE(info.mDefaultSensitivity, before.mDefaultSensitivity);
        QCOMPARE(info.mDefaultTempOffset, before.mDefaultTempOffset);
        QCOMPARE(info.mDefaultOtf, before.mDefaultOtf);
        // Names and autostop limits are taken without a file; only the numeric defaults stay.
        QCOMPARE(info.mFilterLevel, QStringLiteral("None"));
        QCOMPARE(info.mColormap, QStringLiteral("BONE"));
        QCOMPARE(info.mRecordingAutostopBySec, 30);
        QCOMPARE(info.mRecordingAutostopByFrames, 500);
        QVERIFY(device.noIniDefaults());
        QCOMPARE(iniReady.count(), 1);
        QCOMPARE(iniReady.first().first().toBool(), false);
        // An offset of 40 is 400 tenths and would be clamped with a file; without one it is
        // neither applied nor clamped.
        QVERIFY(!log.contains("clamped"));
        // The raw ini values are logged as given, before any mapping; otf has no line.
        const QStringList expected = {
            "hasInitFile:  false",
            "is_record_add_header:  true",
            "gain:  0.25",
            "emissivity:  50",
            "sensitivity:  2",
            "temp_offset:  40",
            "filter_level:  \"none\"",
            "colormap:  \"Bone\"",
            "recording_autostop_by_sec:  30",
            "recording_autostop_by_frames:  500",
        };
        QCOMPARE(log.lines(), expected);
    }

    void namesFromIni_data()
    {
        QTest::addColumn<QString>("filterLevel");
        QTest::addColumn<QString>("colormap");
        QTest::addColumn<QString>("storedFilter");
        QTest::addColumn<QString>("storedColormap");
        // Filter level ignores case: none and low are kept, and anything else, medium or empty,
        // becomes High. Colormap names ignore case and underscores.
        QTest::newRow("heated iron") << "LOW" << "Heated_Iron" << "Low" << "HEATED_IRON";
        QTest::newRow("heatediron") << "none" << "HEATEDIRON" << "None" << "HEATED_IRON";
        QTest::newRow("black body") << "medium" << "black_body" << "High" << "BLACK_BODY";
        QTest::newRow("blackbody") << "high" << "BlackBody" << "High" << "BLACK_BODY";
        QTest::newRow("plasma") << "Low" << "PLASMA" << "Low" << "PLASMA";
        QTest::newRow("cool_warm") << "" << "Cool_Warm" << "High" << "COOLWARM";
        QTest::newRow("coolwarm") << "NONE" << "coolwarm" << "None" << "COOLWARM";
        QTest::newRow("iron glow") << "low" << "IRON_GLOW" << "Low" << "IRON_GLOW";
        QTest::newRow("ironglow") << "low" << "ironGlow" << "Low" << "IRON_GLOW";
        QTest::newRow("gray_scale") << "low" << "Gray_Scale" << "Low" << "GRAYSCALE";
        QTest::newRow("grayscale") << "low" << "grayscale" << "Low" << "GRAYSCALE";
        QTest::newRow("bone") << "low" << "bone" << "Low" << "BONE";
        QTest::newRow("bezier") << "low" << "Bezier" << "Low" << "BEZIER";
        QTest::newRow("ocean") << "low" << "OCEAN" << "Low" << "OCEAN";
        QTest::newRow("rainbow") << "low" << "rainBow" << "Low" << "RAINBOW";
        QTest::newRow("summer") << "low" << "Summer" << "Low" << "SUMMER";
        // A hyphen is not ignored, and unrecognised names fall back to INFERNO.
        QTest::newRow("jet") << "low" << "jet" << "Low" << "INFERNO";
        QTest::newRow("inferno") << "low" << "inferno" << "Low" << "INFERNO";
        QTest::newRow("heated-iron") << "low" << "heated-iron" << "Low" << "INFERNO";
    }

    void namesFromIni()
    {
        QFETCH(QString, filterLevel);
        QFETCH(QString, colormap);
        QFETCH(QString, storedFilter);
        QFETCH(QString, storedColormap);
        TembraEvkPort device;
        applyIni(device, true, 1.0f, 97.0f, 1.0f, 0.0f, 0.0f, filterLevel, colormap);
        QCOMPARE(device.snapshot().mFilterLevel, storedFilter);
        QCOMPARE(device.snapshot().mColormap, storedColormap);
    }

    void boardFlagsFollowFrames()
    {
        TembraEvkPort device;
        identityReply(device, "06", "28");
        QVERIFY(device.isQuarvel());
        // setBoardFlags overrides what the identity reply set, each call replacing both flags.
        device.setBoardFlags(false, true);
        QVERIFY(!device.isQuarvel());
        QVERIFY(device.isVantrel());
        device.setBoardFlags(false, false);
        QVERIFY(!device.isVantrel());
    }

    // Identity replies in the transport's thread while another thread reads: every copy is one
    // whole reply, never a mix of two.
    void snapshotsAreConsistent()
    {
        TembraEvkPort device;
        std::atomic<bool> stop{false};
        std::atomic<int> replies{0};
        LogCapture quiet;  // keeps the writer's log lines off the test output
        // The writer alternates two replies that differ in module, firmware and emissivity, so a
        // mixed copy would pair one reply's name with the other's values.
        std::unique_ptr<QThread> writer(QThread::create([&device, &stop, &replies] {
            for (int i = 0; !stop; ++i, ++replies) {
                const bool first = i % 2 == 0;
                device.readingTembraInfoRRSE(first ? "13" : "14", "010203040506", first ? "2105" : "311A",
                                             "01", first ? "61" : "50", "64", "F6", "04", "00");
            }
        }));
        // A failing comparison returns from here: the writer stops before the device goes.
        const auto stopWriter = qScopeGuard([&] {
            stop = true;
            writer->wait();
        });
        writer->start();
        // Reads go on while the writer makes 2000 replies, and after that until both kinds were
        // read: a reader that the scheduler keeps waiting may find one kind only, or none.
        int seen[2] = {0, 0};
        const QDeadlineTimer deadline(60000);
        // The 60-second deadline ends the loop if the writer stalls, leaving the check below to
        // fail.
        while ((replies < 2000 || seen[0] == 0 || seen[1] == 0) && !deadline.hasExpired()) {
            const TembraDeviceInfo info = device.snapshot();
            // Copies with any other name, such as the empty one before the first reply, are
            // skipped.
            if (info.mModuleName == QLatin1String("VK3310LA1 | ")) {
                ++seen[0];
                QCOMPARE(info.mFirmwareVersion, QStringLiteral("2.1.5"));
                QCOMPARE(info.mDefaultEmissivity, 0x61);
            } else if (info.mModuleName == QLatin1String("VK3310LA2 | ")) {
                ++seen[1];
                QCOMPARE(info.mFirmwareVersion, QStringLiteral("3.1.26"));
                QCOMPARE(info.mDefaultEmissivity, 0x50);
            }
        }
        QVERIFY(seen[0] > 0 && seen[1] > 0);
    }
};

// Runs the slots under a core application, without a GUI.
QTEST_GUILESS_MAIN(TestTembraDevice)
#include "tst_tembradevice.moc"
