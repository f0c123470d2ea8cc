// A kit's defaults shown in the gain, correction, palette and filter controls, with a real
// controller attached over loopback: what the controls show, and what a forced initialisation
// sends to the kit for the controls that showed their value already.

#include "evkfixture.h"
#include "kitcontrolvalues.h"
#include "kitdefaultsview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QtTest>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

// "address=value" for each register write frame, in the order sent.
QStringList registerWrites(const QList<QByteArray> &frames)
{
    QStringList out;
    for (const QByteArray &frame : frames) {
        // "#LLLLWREG", then the address and the value as two hex digits each
        if (frame.mid(5, 4) == "WREG")
            out << QStringLiteral("%1=%2").arg(QString::fromLatin1(frame.mid(9, 2)), QString::fromLatin1(frame.mid(11, 2)));
    }
    return out;
}

} // namespace

class TestKitDefaultsView : public QObject
{
    Q_OBJECT

private slots:
    void defaultsShownOrSent_data();
    void defaultsShownOrSent();
};

void TestKitDefaultsView::defaultsShownOrSent_data()
{
    QTest::addColumn<bool>("startAuto");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("code"); // the kit's default gain code
    QTest::addColumn<int>("emissivity");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("endAuto");
    QTest::addColumn<int>("endIndex");
    QTest::addColumn<QStringList>("sent");

    // The boxes start at emissivity 95, sensitivity 1 and offset 0; the defaults keep the last two,
    // so a forced initialisation sends those two.
    QTest::newRow("fixed gain, list moves") << true << 2 << 0x03 << 90 << false << false << 1 << QStringList();
    QTest::newRow("fixed gain, list moves, forced") << true << 2 << 0x03 << 90 << true << false << 1
                                                    << QStringList{"C2=64", "CB=00"};
    QTest::newRow("fixed gain shown") << false << 1 << 0x03 << 95 << false << false << 1 << QStringList();
    QTest::newRow("fixed gain shown, forced") << false << 1 << 0x03 << 95 << true << false << 1
                                              << QStringList{"B9=03", "CA=5F", "C2=64", "CB=00"};
    QTest::newRow("code 0 shows factor 1, forced") << false << 2 << 0x00 << 95 << true << false << 2
                                                   << QStringList{"B9=04", "CA=5F", "C2=64", "CB=00"};
    QTest::newRow("auto shown") << true << 2 << 0x01 << 95 << false << true << 2 << QStringList();
    QTest::newRow("auto shown, forced") << true << 2 << 0x01 << 95 << true << true << 2
                                        << QStringList{"B9=01", "CA=5F", "C2=64", "CB=00"};
    QTest::newRow("auto, box unchecked, forced") << false << 0 << 0x01 << 95 << true << true << 0
                                                 << QStringList{"CA=5F", "C2=64", "CB=00"};
    QTest::newRow("unknown code shown, forced") << true << 2 << 0x07 << 95 << true << true << 2
                                                << QStringList{"CA=5F", "C2=64", "CB=00"};
}

void TestKitDefaultsView::defaultsShownOrSent()
{
    QFETCH(bool, startAuto);
    QFETCH(int, startIndex);
    QFETCH(int, code);
    QFETCH(int, emissivity);
    QFETCH(bool, force);
    QFETCH(bool, endAuto);
    QFETCH(int, endIndex);
    QFETCH(QStringList, sent);

    QCheckBox autoGain;
    autoGain.setChecked(startAuto);
    QComboBox gain;
    gain.addItems({"0.25", "0.5", "1"});
    gain.setCurrentIndex(startIndex);
    QDoubleSpinBox emissivityBox, sensitivityBox, offsetBox;
    emissivityBox.setDecimals(0);
    emissivityBox.setRange(1, 100);
    emissivityBox.setValue(95);
    sensitivityBox.setDecimals(2);
    sensitivityBox.setRange(0, 2.55);
    sensitivityBox.setValue(1.0);
    offsetBox.setDecimals(1);
    offsetBox.setRange(-12.7, 12.7);
    QComboBox palette;
    palette.addItems({"HEATED_IRON", "BONE"});
    QRadioButton none, low, high;

    TembraEvk evk(1);
    LoopbackPeer peer;
    QVERIFY(peer.attach(evk, Board::ORDINARY));
    drain(evk);

    TembraDeviceInfo info;
    info.mDefaultGain = code;
    info.mDefaultEmissivity = emissivity;
    info.mDefaultSensitivity = 100;
    info.mDefaultTempOffset = 0;
    info.mColormap = QStringLiteral("BONE");
    info.mFilterLevel = QStringLiteral("Low");
    // A kit of unknown module: the offset box takes the finer step.
    const KitControlValues values = controlValuesFromKitDefaults(info, true, false);
    const KitDefaultsView view({&autoGain, &gain, &emissivityBox, &sensitivityBox, &offsetBox, &palette, &none, &low,
                                &high},
                               &evk);
    view.show(values, force);

    QCOMPARE(autoGain.isChecked(), endAuto);
    QCOMPARE(gain.currentIndex(), endIndex);
    QCOMPARE(emissivityBox.value(), double(emissivity));
    QCOMPARE(emissivityBox.maximum(), 100.0);
    QCOMPARE(sensitivityBox.value(), 1.0);
    QCOMPARE(offsetBox.decimals(), 2);
    QCOMPARE(offsetBox.singleStep(), 0.05);
    QCOMPARE(offsetBox.maximum(), 6.35);
    QCOMPARE(palette.currentText(), QStringLiteral("BONE"));
    QVERIFY(low.isChecked());
    QCOMPARE(registerWrites(drain(evk)), sent);
    evk.disconnectDevice();
}

QTEST_MAIN(TestKitDefaultsView)
#include "tst_kitdefaultsview.moc"
