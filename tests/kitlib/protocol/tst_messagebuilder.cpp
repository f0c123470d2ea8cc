#include "messagebuilder.h"

#include <QtTest>

using namespace libtembraqt5;
using Checksum = MessageBuilder::Checksum;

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
        const auto row = [](const char *command, const char *data, Checksum mode, const char *expected) {
            QTest::newRow(expected) << QByteArray(command) << QByteArray(data) << mode << QByteArray(expected);
        };
        const Checksum sum = Checksum::COMPUTED;
        const Checksum xxxx = Checksum::PLACEHOLDER;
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
        row("RRAL", "", sum, "#0008RRAL01F9");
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
        QTest::newRow("length without data") << MessageBuilder::lengthField(0) << QByteArray("0008");
        QTest::newRow("length of the largest frame") << MessageBuilder::lengthField(39680) << QByteArray("9B08");
        QTest::newRow("length of the smallest frame") << MessageBuilder::lengthField(5200) << QByteArray("1458");
        QTest::newRow("largest length") << MessageBuilder::lengthField(65527) << QByteArray("FFFF");
        QTest::newRow("checksum of nothing") << MessageBuilder::checksum("") << QByteArray("0000");
        QTest::newRow("checksum zero-filled") << MessageBuilder::checksum("0") << QByteArray("0030");
        // 300 bytes of 0xFF sum to 0x12AD4: more digits, never cut.
        QTest::newRow("checksum past FFFF") << MessageBuilder::checksum(QByteArray(300, '\xFF'))
                                             << QByteArray("12AD4");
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
        QByteArray payload(39680, '\0');
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(i * 7 + 3);
        const QByteArray message = MessageBuilder::message("GFRA", payload, Checksum::PLACEHOLDER);
        QCOMPARE(message.size(), 1 + 4 + 4 + payload.size() + 4);
        QCOMPARE(message.left(9), QByteArray("#9B08GFRA"));
        QCOMPARE(message.mid(9, payload.size()), payload);
        QCOMPARE(message.right(4), QByteArray("XXXX"));
    }
};

QTEST_GUILESS_MAIN(TestMessageBuilder)
#include "tst_messagebuilder.moc"
