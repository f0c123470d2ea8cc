/*
 * Pins down the ASCII message layout MessageBuilder produces: '#', four upper-case hex LENGTH
 * digits, a four-character command, the data, then a four-character checksum or the literal XXXX.
 * Known frames are rebuilt from command and data, and the field helpers are checked on their own.
 * The register-write builder and its recogniser, and the series-read builder, are checked against
 * frames of the same layout. The checksum mode is a test column, so it is declared as a metatype.
 */
#include "kitregisters.h"
#include "messagebuilder.h"

#include <QtTest>

using namespace libtembraqt5;
using Checksum = MessageBuilder::Checksum;

// addColumn and QFETCH of this enum class need the type known to QMetaType.
Q_DECLARE_METATYPE(MessageBuilder::Checksum)

class TestMessageBuilder : public QObject
{
    Q_OBJECT

private slots:
    // Every fixed frame the controller holds, rebuilt from command and data.
    void knownFrames_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Checksum>("mode");
        QTest::addColumn<QByteArray>("expected");
        // The expected frame doubles as the row name, which keeps names unique and shows the frame
        // in a failure.
        const auto row = [](const char *command, const char *data, Checksum mode, const char *expected) {
            QTest::newRow(expected) << QByteArray(command) << QByteArray(data) << mode << QByteArray(expected);
        };
        const Checksum sum = Checksum::COMPUTED;
        const Checksum xxxx = Checksum::PLACEHOLDER;
        // For #000CWREGB10102DC, LENGTH 0x0C is 8 plus the four data characters, and 0x2DC is the
        // byte sum of 000CWREGB101, everything between '#' and the checksum.
        row("WREG", "B101", sum, "#000CWREGB10102DC");
        row("WREG", "B100", sum, "#000CWREGB10002DB");
        row("WREG", "B103", sum, "#000CWREGB10302DE");
        row("WREG", "B404", sum, "#000CWREGB40402E2");
        row("WREG", "B40A", sum, "#000CWREGB40A02EF");
        row("WREG", "D000", sum, "#000CWREGD00002DC");
        row("WREG", "D003", sum, "#000CWREGD00302DF");
        row("RREG", "B2", sum, "#000ARREGB20275");
        row("RREG", "E5", sum, "#000ARREGE5027B");
        row("GFRA", "80", sum, "#000AGFRA800259");
        row("GFRA", "00", sum, "#000AGFRA000251");
        // With no data, LENGTH counts only its own four characters and the command's four: 0008.
        row("RRAL", "", sum, "#0008RRAL01F9");
        // PLACEHOLDER writes XXXX instead of a sum, while LENGTH still counts the data: 0x12 = 8 +
        // 10.
        row("RRSE", "B9CAC2CBFF", xxxx, "#0012RRSEB9CAC2CBFFXXXX");
        row("RRSE", "BBE0E1E2E3E4E5B2B3B9CAC2CBBACDFF", xxxx, "#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX");
        row("WRSE", "B403CA61C25DCB11FF", xxxx, "#001AWRSEB403CA61C25DCB11FFXXXX");
        row("WRSE", "B403CA61C25FCBF6FF", xxxx, "#001AWRSEB403CA61C25FCBF6FFXXXX");
        row("WREG", "B901", xxxx, "#000CWREGB901XXXX");
        row("WREG", "2003", xxxx, "#000CWREG2003XXXX");
        row("WREG", "D520", xxxx, "#000CWREGD520XXXX");
        row("WREG", "CA61", xxxx, "#000CWREGCA61XXXX");
    }
    void knownFrames()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, data);
        QFETCH(Checksum, mode);
        QFETCH(QByteArray, expected);
        QCOMPARE(MessageBuilder::message(command, data, mode), expected);
    }

    void fields_data()
    {
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");
        // lengthField adds 8 to the data size: 39680 + 8 = 39688 = 0x9B08, and 65527 + 8 = 0xFFFF,
        // the most four digits can hold.
        QTest::newRow("length without data") << MessageBuilder::lengthField(0) << QByteArray("0008");
        QTest::newRow("length of the largest frame") << MessageBuilder::lengthField(39680) << QByteArray("9B08");
        QTest::newRow("length of the smallest frame") << MessageBuilder::lengthField(5200) << QByteArray("1458");
        QTest::newRow("largest length") << MessageBuilder::lengthField(65527) << QByteArray("FFFF");
        // checksum adds the bytes and pads to at least four upper-case hex digits: one '0' (0x30)
        // gives 0030, and nothing gives 0000.
        QTest::newRow("checksum of nothing") << MessageBuilder::checksum("") << QByteArray("0000");
        QTest::newRow("checksum zero-filled") << MessageBuilder::checksum("0") << QByteArray("0030");
        // 300 bytes of 0xFF sum to 0x12AD4: more digits, never cut.
        QTest::newRow("checksum past FFFF") << MessageBuilder::checksum(QByteArray(300, '\xFF'))
                                             << QByteArray("12AD4");
        // Read as signed, 0x80 would count as -128; read unsigned, 0x80 + 0x01 = 0x81.
        QTest::newRow("checksum counts bytes unsigned") << MessageBuilder::checksum("\x80\x01") << QByteArray("0081");
        QTest::newRow("hex byte 0") << MessageBuilder::hexByte(0) << QByteArray("00");
        QTest::newRow("hex byte 10") << MessageBuilder::hexByte(10) << QByteArray("0A");
        QTest::newRow("hex byte 255") << MessageBuilder::hexByte(255) << QByteArray("FF");
    }
    void fields()
    {
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, expected);
        QCOMPARE(actual, expected);
    }

    // A binary frame message: LENGTH counts every data byte, which go in untouched.
    void binaryFrame()
    {
        // The payload bytes cycle through all 256 values, '#' and zero included, so they show that
        // data is neither escaped nor cut at a NUL.
        QByteArray payload(39680, '\0');
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 7 + 3);
        const QByteArray message = MessageBuilder::message("GFRA", payload, Checksum::PLACEHOLDER);
        // One '#', four LENGTH, four command and four checksum characters surround the raw data.
        QCOMPARE(message.size(), 1 + 4 + 4 + payload.size() + 4);
        QCOMPARE(message.left(9), QByteArray("#9B08GFRA"));
        QCOMPARE(message.mid(9, payload.size()), payload);
        QCOMPARE(message.right(4), QByteArray("XXXX"));
    }

    // A computed checksum of a frame keeps the low four digits, so the message keeps its framing.
    void computedChecksumOfFrame()
    {
        const QByteArray payload(300, '\xFF');
        const QByteArray message = MessageBuilder::message("GFRA", payload, Checksum::COMPUTED);
        QCOMPARE(message.size(), 1 + 4 + 4 + payload.size() + 4);
        // Drops the leading '#' and the last four checksum characters, leaving exactly what the
        // checksum covers.
        const QByteArray body = message.mid(1, message.size() - 5);
        // The bytes of "0134GFRA" add 0x1E8 to the 0x12AD4 of the payload.
        QCOMPARE(MessageBuilder::checksum(body), QByteArray("12CBC"));
        QCOMPARE(message.right(4), QByteArray("2CBC"));
    }

    void registerWrite_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("value");
        QTest::addColumn<Checksum>("mode");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("capture single") << 0xB1 << 0x01 << Checksum::COMPUTED << QByteArray("#000CWREGB10102DC");
        QTest::newRow("filter off") << 0xD0 << 0x00 << Checksum::COMPUTED << QByteArray("#000CWREGD00002DC");
        QTest::newRow("reduce NETD") << 0xD5 << 0x20 << Checksum::PLACEHOLDER << QByteArray("#000CWREGD520XXXX");
        QTest::newRow("low address") << 0x20 << 0x03 << Checksum::PLACEHOLDER << QByteArray("#000CWREG2003XXXX");
    }
    void registerWrite()
    {
        QFETCH(int, address);
        QFETCH(int, value);
        QFETCH(Checksum, mode);
        QFETCH(QByteArray, expected);
        const QByteArray frame = MessageBuilder::registerWrite(address, value, mode);
        QCOMPARE(frame, expected);
        QVERIFY(MessageBuilder::isRegisterWrite(frame, address));
        // Flipping the low address bit gives a neighbouring register, which must not match.
        QVERIFY(!MessageBuilder::isRegisterWrite(frame, address ^ 0x01));
    }

    void recognisesOnlyRegisterWrites_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("expected");
        // A frame matches on the WREG command and its address characters, whatever the checksum
        // mode; reads, series writes, other addresses and empty input are rejected.
        QTest::newRow("write D6") << QByteArray("#000CWREGD628XXXX") << true;
        QTest::newRow("write D6 computed") << QByteArray("#000CWREGD62802EC") << true;
        QTest::newRow("read D6") << QByteArray("#000ARREGD6027B") << false;
        QTest::newRow("series write from D6") << QByteArray("#0012WRSED628D71FFFXXXX") << false;
        QTest::newRow("write D7") << QByteArray("#000CWREGD71FXXXX") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void recognisesOnlyRegisterWrites()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, expected);
        QCOMPARE(MessageBuilder::isRegisterWrite(frame, 0xD6), expected);
    }

    // The identity request the controller sends at connection.
    void seriesRead()
    {
        // The registers go out as hex bytes closed by FF: 15 registers plus FF make 32 characters,
        // so LENGTH is 0x28 = 40.
        QCOMPARE(MessageBuilder::seriesRead(kIdentityRegisters.data(), kIdentityRegisters.size(), Checksum::PLACEHOLDER),
                 QByteArray("#0028RRSEBBE0E1E2E3E4E5B2B3B9CAC2CBBACDFFXXXX"));
        const int some[] = {0xB9, 0xCA, 0xC2, 0xCB};
        QCOMPARE(MessageBuilder::seriesRead(some, 4, Checksum::PLACEHOLDER), QByteArray("#0012RRSEB9CAC2CBFFXXXX"));
        // An empty list still gets the FF, giving LENGTH 0x0A and a computed sum of 0x299.
        QCOMPARE(MessageBuilder::seriesRead(some, 0, Checksum::COMPUTED), QByteArray("#000ARRSEFF0299"));
    }
};

QTEST_GUILESS_MAIN(TestMessageBuilder)
#include "tst_messagebuilder.moc"
