/*
 * Checks the library's temperature conversions between Kelvin, Celsius, Fahrenheit and tenths of a
 * Kelvin, and two ways of turning a sensor header word in hundredths of a Kelvin into Celsius.
 * Each conversion row that starts from a known unit is also converted back to its start.
 * sensorTemperature is compared within 0.001, while sensorWordCelsius must give exact floats.
 */
#include "temperatureconversion.h"

#include <QtTest>

#include <cmath>

using namespace libtembraqt5;

class TestTemperatureConversion : public QObject
{
    Q_OBJECT

private slots:
    void convertTemperature_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<TemperatureUnit>("from");
        QTest::addColumn<TemperatureUnit>("to");
        QTest::addColumn<double>("expected");
        using U = TemperatureUnit;
        // 300 K minus 273.15 gives 26.85 °C, that times 9/5 plus 32 gives 80.33 °F, and 300 times
        // 10 gives 3000 dK.
        QTest::newRow("K->C") << 300.0 << U::KELVIN << U::DEGREE_C << 26.85;
        QTest::newRow("K->F") << 300.0 << U::KELVIN << U::DEGREE_F << 80.33;
        QTest::newRow("K->dK") << 300.0 << U::KELVIN << U::DECI_KELVIN << 3000.0;
        QTest::newRow("C->K") << 20.0 << U::DEGREE_C << U::KELVIN << 293.15;
        QTest::newRow("C->F") << 100.0 << U::DEGREE_C << U::DEGREE_F << 212.0;
        QTest::newRow("C->dK") << 0.0 << U::DEGREE_C << U::DECI_KELVIN << 2731.5;
        QTest::newRow("F->K") << 32.0 << U::DEGREE_F << U::KELVIN << 273.15;
        QTest::newRow("F->C") << -40.0 << U::DEGREE_F << U::DEGREE_C << -40.0;
        QTest::newRow("F->dK") << 212.0 << U::DEGREE_F << U::DECI_KELVIN << 3731.5;
        QTest::newRow("dK->K") << 2950.0 << U::DECI_KELVIN << U::KELVIN << 295.0;
        QTest::newRow("dK->C") << 3031.5 << U::DECI_KELVIN << U::DEGREE_C << 30.0;
        QTest::newRow("dK->F") << 2731.5 << U::DECI_KELVIN << U::DEGREE_F << 32.0;
        QTest::newRow("same unit") << 12.5 << U::DEGREE_F << U::DEGREE_F << 12.5;
        // For an unknown source unit the input comes back unchanged. U(9) lies outside the four
        // units, so the reverse check below is skipped for it.
        QTest::newRow("unknown source") << 12.5 << U(9) << U::KELVIN << 12.5;
    }

    // Each direction, and back again to the start.
    void convertTemperature()
    {
        QFETCH(double, x);
        QFETCH(TemperatureUnit, from);
        QFETCH(TemperatureUnit, to);
        QFETCH(double, expected);
        const double converted = libtembraqt5::convertTemperature(x, from, to);
        // The 1e-9 tolerance absorbs rounding in the double arithmetic, and the failure message
        // prints all 17 digits.
        QVERIFY2(std::abs(converted - expected) < 1e-9, qPrintable(QString::number(converted, 'g', 17)));
        // Only rows whose source is one of the four known units (0 to 3) are converted back.
        if (int(from) <= 3)
            QVERIFY(std::abs(libtembraqt5::convertTemperature(converted, to, from) - x) < 1e-9);
    }

    // A header word in hundredths of a Kelvin, or a mean of such words, in degrees Celsius.
    void sensorTemperature_data()
    {
        QTest::addColumn<float>("centiKelvin");
        QTest::addColumn<float>("celsius");
        // Subtract 27315 and divide by 100: 29815 gives 25.0, and the mean 30000.5 gives 26.855.
        QTest::newRow("freezing point") << 27315.0f << 0.0f;
        QTest::newRow("room") << 29815.0f << 25.0f;
        QTest::newRow("warm die") << 31000.0f << 36.85f;
        QTest::newRow("mean between words") << 30000.5f << 26.855f;
        QTest::newRow("absolute zero") << 0.0f << -273.15f;
    }
    void sensorTemperature()
    {
        QFETCH(float, centiKelvin);
        QFETCH(float, celsius);
        const float actual = libtembraqt5::sensorTemperature(centiKelvin);
        // Compared within 0.001 because float arithmetic cannot reach values such as 36.85 or
        // 26.855 exactly.
        QVERIFY2(std::abs(actual - celsius) < 1e-3f, qPrintable(QString::number(double(actual), 'g', 9)));
    }

    // The record files and the display take the offset off the word first; the heat-up step's
    // division first would read 25.0100098 for 29816.
    void sensorWordCelsius_data()
    {
        QTest::addColumn<float>("word");
        QTest::addColumn<float>("celsius");
        QTest::newRow("freezing point") << 27315.0f << 0.0f;
        // 29816 becomes 2501 hundredths before the division, which gives the float nearest to
        // 25.01.
        QTest::newRow("hundredths") << 29816.0f << 25.01f;
        QTest::newRow("below freezing") << 26315.0f << -10.0f;
        QTest::newRow("absolute zero") << 0.0f << -273.15f;
    }
    void sensorWordCelsius()
    {
        QFETCH(float, word);
        QFETCH(float, celsius);
        const float actual = libtembraqt5::sensorWordCelsius(word);
        QVERIFY2(actual == celsius, qPrintable(QString::number(double(actual), 'g', 9))); // exact, not fuzzy
    }

    // The word the heat-up step and the calibration read.
    void sensorTemperatureWord()
    {
        // The sensor temperature is pinned at header word index 2.
        QCOMPARE(kSensorTemperatureWord, size_t(2));
    }
};

// Runs with a QCoreApplication; nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestTemperatureConversion)
#include "tst_temperatureconversion.moc"
