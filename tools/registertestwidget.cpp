/*
 * Writes one byte to a sensor register, or reads one back. The write value can be typed in
 * hexadecimal or set through eight bit boxes, and each side follows the other without feeding
 * back. Write is usable only when both address and value are valid, and Read only when its address
 * is. A write emits the generic request and, for the four setting registers, a matching change
 * signal. A read result arrives through receiveRegisterRead and fills the read-only field and
 * boxes.
 */
#include "registertestwidget.h"

#include "toolslog.h"
#include "ui_registertestwidget.h"

#include <QEvent>
#include <QSignalBlocker>

namespace {
const QString kUsableMark = QStringLiteral("\u2714");
const QString kUnusableMark = QStringLiteral("\u2716");

QString twoHexDigits(uint8_t value)
{
    // Always two upper-case digits, so 11 shows as "0B".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}
} // namespace

RegisterTestWidget::RegisterTestWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::RegisterTestWidget>())
    , mTitleBase(QStringLiteral("RegisterTestWidget"))
{
    ui->setupUi(this);
    mWriteBits = {ui->checkBox_WriteValueBit0, ui->checkBox_WriteValueBit1, ui->checkBox_WriteValueBit2,
                  ui->checkBox_WriteValueBit3, ui->checkBox_WriteValueBit4, ui->checkBox_WriteValueBit5,
                  ui->checkBox_WriteValueBit6, ui->checkBox_WriteValueBit7};
    mReadBits = {ui->checkBox_ReadValueBit0, ui->checkBox_ReadValueBit1, ui->checkBox_ReadValueBit2,
                 ui->checkBox_ReadValueBit3, ui->checkBox_ReadValueBit4, ui->checkBox_ReadValueBit5,
                 ui->checkBox_ReadValueBit6, ui->checkBox_ReadValueBit7};
    // The read boxes only display a result and cannot be ticked.
    for (QCheckBox *box : mReadBits)
        box->setEnabled(false);
    ui->lineEdit_ReadValue->setReadOnly(true);
    // All validity flags start false, so both buttons start disabled, showing the unusable mark.
    updateWriteButton();
    updateReadButton();
    setPortName(QStringLiteral("Not connected"));
    ui->lineEdit_WriteAddress->installEventFilter(this);
    ui->lineEdit_ReadAddress->installEventFilter(this);
}

RegisterTestWidget::~RegisterTestWidget() = default;

void RegisterTestWidget::setPortName(const QString &portName)
{
    mPortName = portName;
    setWindowTitle(mTitleBase + QLatin1Char('(') + mPortName + QLatin1Char(')'));
}

// A click into an empty address field starts the typing in its first digit place.
bool RegisterTestWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (QLineEdit *field : {ui->lineEdit_WriteAddress, ui->lineEdit_ReadAddress}) {
            if (watched == field && field->text().isEmpty())
                field->setCursorPosition(0);
        }
    }
    // The event is passed on, so the field still handles the click as usual.
    return QWidget::eventFilter(watched, event);
}

void RegisterTestWidget::receiveRegisterRead(int readValue)
{
    // Only the low byte is kept, so 0x1A5 shows as A5.
    showReadValue(static_cast<uint8_t>(readValue));
}

// An address counts only with both digits in place: a lone "B" is not register 0x0B. Returns
// whether the field holds an address; only then is address written.
bool RegisterTestWidget::parseAddress(const QLineEdit *field, const QString &text, uint8_t &address)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // toUInt fails on an empty field, and hasAcceptableInput applies the field's own input rules.
    // On failure, address keeps its last value, but the flag keeps the button disabled.
    if (!ok || !field->hasAcceptableInput())
        return false;
    address = static_cast<uint8_t>(value);
    return true;
}

void RegisterTestWidget::on_lineEdit_WriteAddress_textEdited(const QString &arg1)
{
    mWriteAddressValid = parseAddress(ui->lineEdit_WriteAddress, arg1, mWriteAddress);
    updateWriteButton();
}

void RegisterTestWidget::on_lineEdit_ReadAddress_textEdited(const QString &arg1)
{
    mReadAddressValid = parseAddress(ui->lineEdit_ReadAddress, arg1, mReadAddress);
    updateReadButton();
}

void RegisterTestWidget::on_lineEdit_WriteValue_textEdited(const QString &arg1)
{
    qCDebug(lcTools) << "on_lineEdit_WriteValue_textEdited: " << arg1;
    bool ok = false;
    const uint value = arg1.toUInt(&ok, 16);
    mWriteValueValid = ok;
    // An empty or non-hex field marks the value invalid and leaves the boxes and the stored byte
    // as they were.
    if (ok) {
        // The boxes follow the typed value without writing the field back.
        blockBitSignals(true);
        // Only bits 0 to 7 are shown, and the cast below keeps that same byte: typed 1FF ticks all
        // eight boxes and stores 0xFF.
        for (int n = 0; n < 8; ++n)
            mWriteBits[n]->setChecked((value >> n) & 1u);
        blockBitSignals(false);
        mWriteValue = static_cast<uint8_t>(value);
    }
    updateWriteButton();
}

void RegisterTestWidget::updateWriteValueByBitPattern()
{
    qCDebug(lcTools) << "updateWriteValueByBitPattern";
    // Any box pattern is a valid byte, so ticking a box makes the value usable even after invalid
    // text.
    mWriteValueValid = true;
    int value = 0;
    for (int n = 0; n < 8; ++n) {
        if (mWriteBits[n]->isChecked())
            value |= 1 << n;
    }
    mWriteValue = static_cast<uint8_t>(value);
    {
        const QSignalBlocker blocker(ui->lineEdit_WriteValue);
        ui->lineEdit_WriteValue->setText(twoHexDigits(mWriteValue));
    }
    updateWriteButton();
}

void RegisterTestWidget::on_toolButton_Write_clicked()
{
    // The generic request goes out on every write. The switch adds a setting signal only for the
    // four known registers; any other address emits nothing more.
    emit registerWriteRequest(mWriteAddress, mWriteValue);
    qCDebug(lcTools) << "mWriteAddress: " << int(mWriteAddress);
    qCDebug(lcTools) << "mWriteValue: " << int(mWriteValue);
    switch (mWriteAddress) {
    case kGainRegister: emit gainChange(mWriteValue); break;
    case kSensitivityRegister: emit sensitivityChange(mWriteValue); break;
    case kEmissivityRegister: emit emissivityChange(mWriteValue); break;
    case kTempOffsetRegister: emit tempOffsetChange(mWriteValue); break;
    default: break;
    }
}

void RegisterTestWidget::on_toolButton_Read_clicked()
{
    emit registerReadRequest(mReadAddress);
}

void RegisterTestWidget::on_checkBox_WriteValueBit0_stateChanged(int) { updateWriteValueByBitPattern(); }
void RegisterTestWidget::on_checkBox_WriteValueBit1_stateChanged(int) { updateWriteValueByBitPattern(); }
void RegisterTestWidget::on_checkBox_WriteValueBit2_stateChanged(int) { updateWriteValueByBitPattern(); }
void RegisterTestWidget::on_checkBox_WriteValueBit3_stateChanged(int) { updateWriteValueByBitPattern(); }
void RegisterTestWidget::on_checkBox_WriteValueBit4_stateChanged(int) { updateWriteValueByBitPattern(); }
void RegisterTestWidget::on_checkBox_WriteValueBit5_stateChanged(int) { updateWriteValueByBitPattern(); }
void RegisterTestWidget::on_checkBox_WriteValueBit6_stateChanged(int) { updateWriteValueByBitPattern(); }
void RegisterTestWidget::on_checkBox_WriteValueBit7_stateChanged(int) { updateWriteValueByBitPattern(); }

void RegisterTestWidget::updateWriteButton()
{
    markButton(ui->toolButton_Write, mWriteAddressValid && mWriteValueValid);
}

void RegisterTestWidget::updateReadButton()
{
    markButton(ui->toolButton_Read, mReadAddressValid);
}

void RegisterTestWidget::showReadValue(uint8_t value)
{
    for (int n = 0; n < 8; ++n)
        mReadBits[n]->setChecked((value >> n) & 1u);
    ui->lineEdit_ReadValue->setText(twoHexDigits(value));
    qCDebug(lcTools) << "RREG value: " << int(value);
}

void RegisterTestWidget::blockBitSignals(bool block)
{
    for (QCheckBox *box : mWriteBits)
        box->blockSignals(block);
}

void RegisterTestWidget::markButton(QToolButton *button, bool usable)
{
    button->setEnabled(usable);
    // The mark follows the enabled state: one mark when usable, the other when not.
    button->setText(usable ? kUsableMark : kUnusableMark);
}
