// The register window driven as a user does: typing into the masked fields, ticking bit boxes,
// the button marks, the requests and announcements it sends, the read replies it shows, and one
// write and read back through the controller against the simulated kit.

#include "evksimfixture.h"
#include "logcapture.h"
#include "registertestwidget.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

// The two marks a tool button shows. usable() and unusable() pair each mark with the button's
// enabled state.
const QString kUsable = QStringLiteral("\u2714");
const QString kUnusable = QStringLiteral("\u2716");

template <typename T>
T *child(const QWidget &widget, const QString &name)
{
    // A missing control aborts the whole run with its name in the message, so callers may
    // dereference the result without checking.
    T *found = widget.findChild<T *>(name);
    if (!found)
        qFatal("no control %s", qPrintable(name));
    return found;
}

QLineEdit *field(const QWidget &widget, const char *name)
{
    return child<QLineEdit>(widget, QLatin1String(name));
}

QToolButton *button(const QWidget &widget, const char *name)
{
    return child<QToolButton>(widget, QLatin1String(name));
}

QCheckBox *writeBit(const QWidget &widget, int n)
{
    // Boxes are named by bit index, where box 0 is the least significant bit.
    return child<QCheckBox>(widget, QStringLiteral("checkBox_WriteValueBit%1").arg(n));
}

QCheckBox *readBit(const QWidget &widget, int n)
{
    return child<QCheckBox>(widget, QStringLiteral("checkBox_ReadValueBit%1").arg(n));
}

// The byte the eight boxes show, bit N from box N.
int bitsOf(const QWidget &widget, QCheckBox *(*box)(const QWidget &, int))
{
    int value = 0;
    for (int n = 0; n < 8; ++n)
        value |= box(widget, n)->isChecked() ? 1 << n : 0;
    return value;
}

// Clicks into the field, clears it and types the text, as a user would.
void retype(QLineEdit *edit, const QString &text)
{
    // The click lands near the left edge at mid-height to give the field focus the way a user
    // does.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, edit->height() / 2));
    // Ctrl+A followed by Backspace clears any earlier text, so an empty text leaves the field
    // cleared and edited.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

bool usable(const QToolButton *b)
{
    // Both the state and the mark must agree, so an enabled button showing the wrong mark fails
    // both this check and unusable().
    return b->isEnabled() && b->text() == kUsable;
}

bool unusable(const QToolButton *b)
{
    return !b->isEnabled() && b->text() == kUnusable;
}

} // namespace

class TestRegisterTestWidget : public QObject
{
    Q_OBJECT

private slots:
    void newWindow()
    {
        // A fresh window is unconnected and both buttons are unusable. The write value starts as
        // "00" with every box clear, and the read side is display-only, with a read-only field and
        // disabled boxes.
        RegisterTestWidget widget;
        QCOMPARE(widget.windowTitle(), QStringLiteral("RegisterTestWidget(Not connected)"));
        QVERIFY(unusable(button(widget, "toolButton_Write")));
        QVERIFY(unusable(button(widget, "toolButton_Read")));
        QCOMPARE(field(widget, "lineEdit_WriteValue")->text(), QStringLiteral("00"));
        QVERIFY(field(widget, "lineEdit_ReadValue")->isReadOnly());
        for (int n = 0; n < 8; ++n) {
            QVERIFY(!readBit(widget, n)->isEnabled());
            QVERIFY(!readBit(widget, n)->isChecked());
            QVERIFY(writeBit(widget, n)->isEnabled());
            QVERIFY(!writeBit(widget, n)->isChecked());
        }
    }

    // Rows pair a port name with the expected window title. An empty port still gives the
    // parentheses, as "RegisterTestWidget()".
    void titleFollowsThePort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("title");
        QTest::newRow("COM5") << QStringLiteral("COM5") << QStringLiteral("RegisterTestWidget(COM5)");
        QTest::newRow("empty") << QString() << QStringLiteral("RegisterTestWidget()");
    }

    void titleFollowsThePort()
    {
        QFETCH(QString, port);
        QFETCH(QString, title);
        RegisterTestWidget widget;
        // Setting the port rewrites the title, and getPortName returns the same string.
        widget.setPortName(port);
        QCOMPARE(widget.windowTitle(), title);
        QCOMPARE(widget.getPortName(), port);
    }

    // Typed letters turn upper case; the value's bits follow; the click sends address and value.
    void typingAWrite()
    {
        RegisterTestWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy writes(&widget, &RegisterTestWidget::registerWriteRequest);
        QSignalSpy announced(&widget, &RegisterTestWidget::gainChange);
        retype(field(widget, "lineEdit_WriteAddress"), QStringLiteral("b1"));
        QCOMPARE(field(widget, "lineEdit_WriteAddress")->text(), QStringLiteral("B1"));
        // An address alone is not enough; Write becomes usable only once a value is typed.
        QVERIFY(unusable(button(widget, "toolButton_Write")));
        retype(field(widget, "lineEdit_WriteValue"), QStringLiteral("03"));
        QCOMPARE(field(widget, "lineEdit_WriteValue")->text(), QStringLiteral("03"));
        QCOMPARE(bitsOf(widget, writeBit), 0x03);
        QVERIFY(usable(button(widget, "toolButton_Write")));

        QTest::mouseClick(button(widget, "toolButton_Write"), Qt::LeftButton);
        QCOMPARE(writes.count(), 1);
        // The address B1 is sent as the integer 177, and value 03 as 3.
        QCOMPARE(writes.at(0).at(0).toInt(), 177);
        QCOMPARE(writes.at(0).at(1).toInt(), 3);
        // 0xB1 is not one of the announced registers, so gainChange stays silent.
        QCOMPARE(announced.count(), 0);

        // Deleting the address makes the write impossible again.
        retype(field(widget, "lineEdit_WriteAddress"), QString());
        QVERIFY(unusable(button(widget, "toolButton_Write")));
        // Clicking the unusable button emits nothing more.
        QTest::mouseClick(button(widget, "toolButton_Write"), Qt::LeftButton);
        QCOMPARE(writes.count(), 1);
    }

    void writeMarks_data()
    {
        // A null text: the field is never edited.
        QTest::addColumn<QString>("address");
        // Each row holds the address and value to type, whether Write should become usable, and
        // the numbers it should send.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("canWrite");
        QTest::addColumn<int>("sentAddress");
        QTest::addColumn<int>("sentValue");
        // The rows cover each way a write is blocked: an address that is missing, one digit long,
        // cleared or not hexadecimal, and a value that is untouched or cleared. The "00" a new
        // window shows does not count as a known value.
        QTest::newRow("nothing edited") << QString() << QString() << false << 0 << 0;
        QTest::newRow("address, value untouched") << QStringLiteral("B1") << QString() << false << 0 << 0;
        QTest::newRow("value, no address") << QString() << QStringLiteral("3C") << false << 0 << 0;
        QTest::newRow("one address digit") << QStringLiteral("B") << QStringLiteral("3C") << false << 0 << 0;
        QTest::newRow("address cleared") << QStringLiteral("") << QStringLiteral("3C") << false << 0 << 0;
        QTest::newRow("value cleared") << QStringLiteral("B1") << QStringLiteral("") << false << 0 << 0;
        QTest::newRow("not hexadecimal") << QStringLiteral("g1") << QStringLiteral("3C") << false << 0 << 0;
        // Lower-case hex is accepted and sent as 0x0B and 0x3C. A single value digit F counts as
        // 0x0F, while a single address digit blocks the write.
        QTest::newRow("both digits") << QStringLiteral("0b") << QStringLiteral("3c") << true << 0x0B << 0x3C;
        QTest::newRow("one value digit") << QStringLiteral("B1") << QStringLiteral("F") << true << 0xB1 << 0x0F;
        QTest::newRow("highest") << QStringLiteral("FF") << QStringLiteral("FF") << true << 0xFF << 0xFF;
        QTest::newRow("lowest") << QStringLiteral("00") << QStringLiteral("00") << true << 0x00 << 0x00;
    }

    // The Write button is usable exactly when both digits of the address are typed and the value
    // is known, and then it sends what the fields show.
    void writeMarks()
    {
        QFETCH(QString, address);
        QFETCH(QString, value);
        QFETCH(bool, canWrite);
        QFETCH(int, sentAddress);
        QFETCH(int, sentValue);
        RegisterTestWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy writes(&widget, &RegisterTestWidget::registerWriteRequest);
        if (!address.isNull()) {
            // An empty row text means typed and then deleted.
            retype(field(widget, "lineEdit_WriteAddress"), address.isEmpty() ? QStringLiteral("A0") : address);
            if (address.isEmpty())
                retype(field(widget, "lineEdit_WriteAddress"), QString());
        }
        if (!value.isNull())
            retype(field(widget, "lineEdit_WriteValue"), value);
        QToolButton *write = button(widget, "toolButton_Write");
        // On failure, the button's mark is printed with the message.
        QVERIFY2(canWrite ? usable(write) : unusable(write), qPrintable(write->text()));
        // The button is clicked even when unusable, to prove that it then emits nothing.
        QTest::mouseClick(write, Qt::LeftButton);
        QCOMPARE(writes.count(), canWrite ? 1 : 0);
        if (canWrite) {
            QCOMPARE(writes.at(0).at(0).toInt(), sentAddress);
            QCOMPARE(writes.at(0).at(1).toInt(), sentValue);
        }
    }

    void readMarks_data()
    {
        // Rows pair an address with whether Read should become usable and the number it should
        // send. Read needs only a complete two-digit hexadecimal address.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("canRead");
        QTest::addColumn<int>("sentAddress");
        QTest::newRow("one digit") << QStringLiteral("B") << false << 0;
        QTest::newRow("cleared") << QStringLiteral("") << false << 0;
        QTest::newRow("not hexadecimal") << QStringLiteral("x2") << false << 0;
        QTest::newRow("0a") << QStringLiteral("0a") << true << 0x0A;
        QTest::newRow("B2") << QStringLiteral("B2") << true << 0xB2;
    }

    void readMarks()
    {
        QFETCH(QString, address);
        QFETCH(bool, canRead);
        QFETCH(int, sentAddress);
        RegisterTestWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy reads(&widget, &RegisterTestWidget::registerReadRequest);
        // Making Read usable first proves that the row's address takes it away again, rather than
        // never enabling it.
        retype(field(widget, "lineEdit_ReadAddress"), QStringLiteral("C0"));
        QVERIFY(usable(button(widget, "toolButton_Read")));
        retype(field(widget, "lineEdit_ReadAddress"), address);
        QToolButton *read = button(widget, "toolButton_Read");
        QVERIFY2(canRead ? usable(read) : unusable(read), qPrintable(read->text()));
        QTest::mouseClick(read, Qt::LeftButton);
        QCOMPARE(reads.count(), canRead ? 1 : 0);
        if (canRead)
            QCOMPARE(reads.at(0).at(0).toInt(), sentAddress);
    }

    void valueToBits_data()
    {
        // The rows cover the all-clear byte, the lowest bit, the highest bit, the alternating 0xA5
        // and the all-set byte.
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("hex");
        QTest::newRow("00") << 0x00 << QStringLiteral("00");
        QTest::newRow("01") << 0x01 << QStringLiteral("01");
        QTest::newRow("80") << 0x80 << QStringLiteral("80");
        QTest::newRow("A5") << 0xA5 << QStringLiteral("A5");
        QTest::newRow("FF") << 0xFF << QStringLiteral("FF");
    }

    // A typed value sets the boxes without the boxes writing the field back.
    void valueToBits()
    {
        QFETCH(int, byte);
        QFETCH(QString, hex);
        RegisterTestWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy writes(&widget, &RegisterTestWidget::registerWriteRequest);
        retype(field(widget, "lineEdit_WriteAddress"), QStringLiteral("20"));
        // Boxes set before, so every bit has to move.
        for (int n = 0; n < 8; ++n)
            writeBit(widget, n)->setChecked(!((byte >> n) & 1));
        // Capture starts after setup, so the counts only cover the retype.
        LogCapture log;
        // The value is typed in lower case but must be shown in upper case.
        retype(field(widget, "lineEdit_WriteValue"), hex.toLower());
        QCOMPARE(bitsOf(widget, writeBit), byte);
        QCOMPARE(field(widget, "lineEdit_WriteValue")->text(), hex);
        // No updateWriteValueByBitPattern message means the moving boxes never rewrote the field.
        // The edit handler logs the final text in quotes.
        QCOMPARE(log.count(QStringLiteral("updateWriteValueByBitPattern")), 0);
        QVERIFY(log.contains(QStringLiteral("on_lineEdit_WriteValue_textEdited:  \"%1\"").arg(hex)));
        QTest::mouseClick(button(widget, "toolButton_Write"), Qt::LeftButton);
        QCOMPARE(writes.count(), 1);
        // The request carries the typed value, so the boxes did not alter it.
        QCOMPARE(writes.at(0).at(1).toInt(), byte);
    }

    // Ticked boxes write the value as two digits; each tick recomputes it once.
    void bitsToValue_data() { valueToBits_data(); }

    void bitsToValue()
    {
        QFETCH(int, byte);
        QFETCH(QString, hex);
        RegisterTestWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QSignalSpy writes(&widget, &RegisterTestWidget::registerWriteRequest);
        retype(field(widget, "lineEdit_WriteAddress"), QStringLiteral("20"));
        // The address alone leaves Write unusable, so the value must become known through the
        // ticks.
        QVERIFY(unusable(button(widget, "toolButton_Write")));
        LogCapture log;
        int clicks = 0;
        if (byte == 0) {
            // Ticking and unticking one box gives a known 00.
            QTest::mouseClick(writeBit(widget, 3), Qt::LeftButton);
            QTest::mouseClick(writeBit(widget, 3), Qt::LeftButton);
            clicks = 2;
        }
        for (int n = 0; n < 8; ++n) {
            if ((byte >> n) & 1) {
                QTest::mouseClick(writeBit(widget, n), Qt::LeftButton);
                ++clicks;
            }
        }
        QCOMPARE(field(widget, "lineEdit_WriteValue")->text(), hex);
        QCOMPARE(bitsOf(widget, writeBit), byte);
        // There is one updateWriteValueByBitPattern message per click, including the tick and
        // untick for 00. For example, 0xA5 has bits 0, 2, 5 and 7 set and takes four clicks.
        QCOMPARE(log.count(QStringLiteral("updateWriteValueByBitPattern")), clicks);
        // textEdited fires only for user edits, so the field changing by program leaves this count
        // at zero.
        QCOMPARE(log.count(QStringLiteral("on_lineEdit_WriteValue_textEdited")), 0);
        QVERIFY(usable(button(widget, "toolButton_Write")));
        QTest::mouseClick(button(widget, "toolButton_Write"), Qt::LeftButton);
        QCOMPARE(writes.count(), 1);
        // The ticked value makes Write usable, and the request carries address 0x20 with the byte
        // the boxes show.
        QCOMPARE(writes.at(0).at(0).toInt(), 0x20);
        QCOMPARE(writes.at(0).at(1).toInt(), byte);
    }

    // One typed digit is a value of its own: the field keeps it as typed.
    void singleDigitValue()
    {
        RegisterTestWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        retype(field(widget, "lineEdit_WriteValue"), QStringLiteral("f"));
        // A single lower-case f is shown as "F" rather than padded to "0F", yet the boxes read
        // 0x0F.
        QCOMPARE(field(widget, "lineEdit_WriteValue")->text(), QStringLiteral("F"));
        QCOMPARE(bitsOf(widget, writeBit), 0x0F);
    }

    void announcedRegisters_data()
    {
        // Each row holds a typed address, its number, and the announcement signal expected, or a
        // null string when none should come.
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("register_");
        QTest::addColumn<QString>("announcement");
        // Four registers each announce a write through their own signal. 0xB1 and 0xC9, which sits
        // next to 0xCA, announce nothing.
        QTest::newRow("gain") << QStringLiteral("b9") << 0xB9 << QStringLiteral("gain");
        QTest::newRow("sensitivity") << QStringLiteral("c2") << 0xC2 << QStringLiteral("sensitivity");
        QTest::newRow("emissivity") << QStringLiteral("ca") << 0xCA << QStringLiteral("emissivity");
        QTest::newRow("temperature offset") << QStringLiteral("cb") << 0xCB << QStringLiteral("tempOffset");
        QTest::newRow("other") << QStringLiteral("b1") << 0xB1 << QString();
        QTest::newRow("neighbour") << QStringLiteral("c9") << 0xC9 << QString();
    }

    // A write to a register the panel shows is announced after the request, with the byte written.
    void announcedRegisters()
    {
        QFETCH(QString, address);
        QFETCH(int, register_);
        QFETCH(QString, announcement);
        RegisterTestWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // Both signal kinds append to one list, so the comparison checks their order as well as
        // their content.
        QStringList order;
        connect(&widget, &RegisterTestWidget::registerWriteRequest, this,
                [&](int a, int v) { order << QStringLiteral("write %1 %2").arg(a).arg(v); });
        connect(&widget, &RegisterTestWidget::gainChange, this, [&](int v) { order << QStringLiteral("gain %1").arg(v); });
        connect(&widget, &RegisterTestWidget::sensitivityChange, this,
                [&](int v) { order << QStringLiteral("sensitivity %1").arg(v); });
        connect(&widget, &RegisterTestWidget::emissivityChange, this,
                [&](int v) { order << QStringLiteral("emissivity %1").arg(v); });
        connect(&widget, &RegisterTestWidget::tempOffsetChange, this,
                [&](int v) { order << QStringLiteral("tempOffset %1").arg(v); });
        retype(field(widget, "lineEdit_WriteAddress"), address);
        // Hex 20 is 32, the number that both the request and any announcement must carry.
        retype(field(widget, "lineEdit_WriteValue"), QStringLiteral("20"));
        LogCapture log;
        QTest::mouseClick(button(widget, "toolButton_Write"), Qt::LeftButton);
        QStringList expected{QStringLiteral("write %1 32").arg(register_)};
        if (!announcement.isEmpty())
            expected << announcement + QStringLiteral(" 32");
        QCOMPARE(order, expected);
        // The log prints the address and value in decimal.
        QVERIFY(log.contains(QStringLiteral("mWriteAddress:  %1").arg(register_)));
        QVERIFY(log.contains(QStringLiteral("mWriteValue:  32")));
    }

    void readReplyShown_data()
    {
        // Each row gives the byte shown before, the reply, and its expected two-digit hex text.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("hex");
        // In four rows the earlier byte is the complement of the reply, such as 0xF5 followed by
        // 0x0A, so every box must change.
        QTest::newRow("0A") << 0xF5 << 0x0A << QStringLiteral("0A");
        QTest::newRow("00 after FF") << 0xFF << 0x00 << QStringLiteral("00");
        QTest::newRow("A5") << 0x00 << 0xA5 << QStringLiteral("A5");
        QTest::newRow("80") << 0x7F << 0x80 << QStringLiteral("80");
        QTest::newRow("FF") << 0x00 << 0xFF << QStringLiteral("FF");
    }

    // Every reply is shown in hexadecimal and in the eight read boxes, asked for or not.
    void readReplyShown()
    {
        QFETCH(int, before);
        QFETCH(int, reply);
        QFETCH(QString, hex);
        RegisterTestWidget widget;
        // A reply arrives with no read requested, and it still sets the boxes.
        widget.receiveRegisterRead(before);
        QCOMPARE(bitsOf(widget, readBit), before);
        LogCapture log;
        widget.receiveRegisterRead(reply);
        QCOMPARE(field(widget, "lineEdit_ReadValue")->text(), hex);
        QCOMPARE(bitsOf(widget, readBit), reply);
        // The log prints the reply in decimal.
        QVERIFY(log.contains(QStringLiteral("RREG value:  %1").arg(reply)));
        for (int n = 0; n < 8; ++n)
            QVERIFY(!readBit(widget, n)->isEnabled());
    }

    // A click into an empty address field starts typing at the first digit place, wherever it lands.
    void clickIntoAnEmptyAddress()
    {
        RegisterTestWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        for (const char *name : {"lineEdit_WriteAddress", "lineEdit_ReadAddress"}) {
            QLineEdit *edit = field(widget, name);
            // The click lands 3 pixels from the right edge, far from the first digit place.
            QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 3, edit->height() / 2));
            QCOMPARE(edit->cursorPosition(), 0);
            QTest::keyClicks(edit, QStringLiteral("c2"));
            QCOMPARE(edit->text(), QStringLiteral("C2"));
            // A filled field keeps the cursor where the click put it.
            QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 3, edit->height() / 2));
            QVERIFY(edit->cursorPosition() > 0);
        }
        // The read address C2 is complete, so Read is usable.
        QVERIFY(usable(button(widget, "toolButton_Read")));
    }

    // Through the controller to the simulated kit: a written register reads back the same byte,
    // and the panel hears of the write to the sensitivity register.
    void writeAndReadBackThroughTheKit()
    {
        // The kit is built from a named configuration, and error() is printed if it did not start.
        SimulatedKit kit(QStringLiteral("80x62-plain"));
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        TembraEvk evk;
        QVERIFY(kit.connect(evk, Link::TCP));
        RegisterTestWidget widget;
        // The widget's requests go to the controller and read results come back to it, the same
        // wiring an application would make.
        connect(&widget, &RegisterTestWidget::registerWriteRequest, &evk, &TembraEvk::receiveRegisterWriteRequest);
        connect(&widget, &RegisterTestWidget::registerReadRequest, &evk, &TembraEvk::receiveRegisterReadRequest);
        connect(&evk, &TembraEvk::registerReadResultReady, &widget, &RegisterTestWidget::receiveRegisterRead);
        QSignalSpy sensitivity(&widget, &RegisterTestWidget::sensitivityChange);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // This precondition makes the later read-back prove that the write took effect, not that
        // the value was already there.
        QVERIFY(kit.sim().registerValue(0xC2) != 0xA5);

        retype(field(widget, "lineEdit_WriteAddress"), QStringLiteral("c2"));
        retype(field(widget, "lineEdit_WriteValue"), QStringLiteral("a5"));
        QTest::mouseClick(button(widget, "toolButton_Write"), Qt::LeftButton);
        // The write crosses the link asynchronously, so the comparison is retried with events
        // processed for up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(kit.sim().registerValue(0xC2), 0xA5, 30000);
        QCOMPARE(sensitivity.count(), 1);
        QCOMPARE(sensitivity.at(0).at(0).toInt(), 0xA5);

        retype(field(widget, "lineEdit_ReadAddress"), QStringLiteral("c2"));
        QTest::mouseClick(button(widget, "toolButton_Read"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(field(widget, "lineEdit_ReadValue")->text(), QStringLiteral("A5"), 30000);
        QCOMPARE(bitsOf(widget, readBit), 0xA5);
        // The simulator saw exactly one RREG, whose data is the address as two upper-case hex
        // characters.
        const QVector<tembrasim::ReceivedMessage> reads = kit.sim().receivedMessages(EvkCommand::RREG);
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.at(0).data, QByteArray("C2"));
        // The device is disconnected before the controller and kit go out of scope.
        evk.disconnectDevice();
    }
};

// QTEST_MAIN provides main, and the .moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(TestRegisterTestWidget)
#include "tst_registertestwidget.moc"
