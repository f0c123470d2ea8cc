#pragma once

#include "kitregisters.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QEvent;
class QLineEdit;
class QToolButton;

namespace Ui {
class RegisterTestWidget;
}

// One kit's register window: writes one byte to one sensor register, or reads one and shows it
// in hexadecimal and bit by bit. A write to a register that the viewer's kit panel also shows as
// a setting (gain, sensitivity, emissivity, temperature offset) is announced to the panel.
class RegisterTestWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr uint8_t kGainRegister = libtembraqt5::kRegisterGain;
    static constexpr uint8_t kSensitivityRegister = libtembraqt5::kRegisterSensitivity;
    static constexpr uint8_t kEmissivityRegister = libtembraqt5::kRegisterEmissivity;
    static constexpr uint8_t kTempOffsetRegister = libtembraqt5::kRegisterTempOffset;

    explicit RegisterTestWidget(QWidget *parent = nullptr);
    ~RegisterTestWidget() override;

    void setPortName(const QString &portName);
    QString getPortName() const { return mPortName; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void registerWriteRequest(int writeAddress, int writeValue);
    void registerReadRequest(int readAddress);
    void gainChange(int value);
    void sensitivityChange(int value);
    void emissivityChange(int value);
    void tempOffsetChange(int value);

public slots:
    void receiveRegisterRead(int readValue);

private slots:
    void on_lineEdit_WriteAddress_textEdited(const QString &arg1);
    void on_lineEdit_WriteValue_textEdited(const QString &arg1);
    void on_lineEdit_ReadAddress_textEdited(const QString &arg1);
    void on_toolButton_Write_clicked();
    void on_toolButton_Read_clicked();
    void on_checkBox_WriteValueBit0_stateChanged(int arg1);
    void on_checkBox_WriteValueBit1_stateChanged(int arg1);
    void on_checkBox_WriteValueBit2_stateChanged(int arg1);
    void on_checkBox_WriteValueBit3_stateChanged(int arg1);
    void on_checkBox_WriteValueBit4_stateChanged(int arg1);
    void on_checkBox_WriteValueBit5_stateChanged(int arg1);
    void on_checkBox_WriteValueBit6_stateChanged(int arg1);
    void on_checkBox_WriteValueBit7_stateChanged(int arg1);

private:
    void updateWriteValueByBitPattern();
    void updateWriteButton();
    void updateReadButton();
    void showReadValue(uint8_t value);
    void blockBitSignals(bool block);
    static void markButton(QToolButton *button, bool usable);
    static bool parseAddress(const QLineEdit *field, const QString &text, uint8_t &address);

    std::unique_ptr<Ui::RegisterTestWidget> ui;
    // Bit N's box at index N.
    std::array<QCheckBox *, 8> mWriteBits{};
    std::array<QCheckBox *, 8> mReadBits{};
    bool mWriteAddressValid = false;
    bool mWriteValueValid = false;
    bool mReadAddressValid = false;
    uint8_t mWriteAddress = 0;
    uint8_t mWriteValue = 0;
    uint8_t mReadAddress = 0;
    const QString mTitleBase;
    QString mPortName;
};
