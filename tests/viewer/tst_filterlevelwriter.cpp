// A filter level given to a real controller attached over loopback: the register writes that
// reach the kit in their order, the waits between them, and the processing settings.

#include "evkfixture.h"
#include "filterlevelwriter.h"
#include "kitregisters.h"
#include "messagebuilder.h"

#include <QtTest>

using namespace libtembraqt5;
using namespace tembratest;

Q_DECLARE_METATYPE(FilterLevel)

namespace {

// Both halves of register 25 go to one kit address. The -1 is reached only for a value outside the
// listed enumerators.
int addressOf(FilterRegister reg)
{
    switch (reg) {
    case FilterRegister::REGISTER_20: return kRegisterFilter20;
    case FilterRegister::REGISTER_25_LOW:
    case FilterRegister::REGISTER_25_HIGH: return kRegisterFilter25;
    case FilterRegister::REGISTER_D0: return kRegisterFilterD0;
    }
    return -1;
}

// "address=on" or "address=off" for each register write frame, in the order sent.
QStringList registerWrites(const QList<QByteArray> &frames)
{
    QStringList out;
    for (const QByteArray &frame : frames) {
        // "#LLLLWREG", then the address and the value as two hex digits each
        if (frame.mid(5, 4) != "WREG")
            continue;
        // A value field of "00" counts as off and any other value as on. Characters 9 and 10 hold
        // the address and 11 and 12 the value.
        const bool on = frame.mid(11, 2) != "00";
        out << QStringLiteral("%1=%2").arg(QString::fromLatin1(frame.mid(9, 2)), on ? "on" : "off");
    }
    return out;
}

} // namespace

class TestFilterLevelWriter : public QObject
{
    Q_OBJECT

private slots:
    void levelReachesKitAndProcessor_data();
    void levelReachesKitAndProcessor();
};

void TestFilterLevelWriter::levelReachesKitAndProcessor_data()
{
    QTest::addColumn<FilterLevel>("level");
    QTest::addColumn<int>("fpsDivider");
    // Every level is tried at two dividers because the preset is chosen by level and frame-rate
    // divider together.
    for (const int divider : {1, 4}) {
        QTest::addRow("none /%d", divider) << FilterLevel::NONE << divider;
        QTest::addRow("low /%d", divider) << FilterLevel::LOW << divider;
        QTest::addRow("high /%d", divider) << FilterLevel::HIGH << divider;
    }
}

void TestFilterLevelWriter::levelReachesKitAndProcessor()
{
    QFETCH(FilterLevel, level);
    QFETCH(int, fpsDivider);
    TembraEvk evk(1);
    LoopbackPeer peer;
    QVERIFY(peer.attach(evk, Board::ORDINARY));
    evk.setFpsDivider(fpsDivider);
    // Throws away the frames sent while attaching and setting the divider, so the comparison below
    // sees only what writeFilterLevel sends.
    drain(evk);
    // Takes the divider the controller reports rather than the row's value, so the expectation
    // follows what the controller holds.
    const FilterPreset preset = filterPreset(level, evk.getFpsDivider());

    QList<int> pauses;
    // Records each requested pause instead of sleeping, so the test runs at once and the pause
    // lengths can be compared.
    writeFilterLevel(evk, level, [&pauses](int ms) { pauses << ms; });

    QStringList expectedWrites;
    QList<int> expectedPauses;
    for (const FilterRegisterWrite &write : preset.registerWrites) {
        expectedWrites << QStringLiteral("%1=%2")
                              .arg(QString::fromLatin1(MessageBuilder::hexByte(addressOf(write.reg))),
                                   write.on ? "on" : "off");
        // Only writes with a positive pause expect a call to the pause callback.
        if (write.pauseAfterMs > 0)
            expectedPauses << write.pauseAfterMs;
    }
    // Keeps an empty preset from letting the write comparison pass on two empty lists.
    QVERIFY(!expectedWrites.isEmpty());
    QCOMPARE(registerWrites(drain(evk)), expectedWrites);
    QCOMPARE(pauses, expectedPauses);

    const ThermogramProcessorConfig config = evk.getThermogramProcessorConfig();
    // A setting the preset leaves unset is not compared.
    if (preset.temporalFilterDepth)
        QCOMPARE(config.temporalFilterDepth, *preset.temporalFilterDepth);
    if (preset.temporalFilterParam2)
        QCOMPARE(config.temporalFilterParam2, *preset.temporalFilterParam2);
    if (preset.temporalFilterParam3)
        QCOMPARE(config.temporalFilterParam3, *preset.temporalFilterParam3);
    QCOMPARE(config.pixelFilter.enabled, preset.pixelFilterEnabled);
    if (preset.pixelFilterType)
        QCOMPARE(config.pixelFilter.type, *preset.pixelFilterType);
    if (preset.pixelFilterKernel)
        QCOMPARE(config.pixelFilter.kernelSize, *preset.pixelFilterKernel);
    QCOMPARE(config.historyAverageEnabled, preset.historyAverageEnabled);
    if (preset.historyAverageMode)
        QCOMPARE(config.historyAverageMode, *preset.historyAverageMode);
    if (preset.historyAverageLength)
        QCOMPARE(int(config.historyAverageLength), *preset.historyAverageLength);
    QCOMPARE(config.dnnDenoise, preset.dnnDenoiseEnabled);
    // The controller is disconnected while the peer declared after it still exists.
    evk.disconnectDevice();
}

QTEST_MAIN(TestFilterLevelWriter)
#include "tst_filterlevelwriter.moc"
