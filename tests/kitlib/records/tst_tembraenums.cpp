/*
 * Tests the name tables built for the library's enumerations: their sizes, exact-match lookups
 * from text to value, lookups from value to name, and that every name round-trips. Each lookup
 * reads from a heap copy of the text so a memory checker can see any read beyond it.
 * initializeEnumNames fills the tables once in initTestCase, and filling them again must keep the
 * same name pointers. The last test checks the temperature unit symbols, whose degree forms are
 * UTF-8 text.
 */
#include "tembraenums.h"

#include <QtTest>

#include <cstring>

using namespace libtembraqt5;

class TestTembraEnums : public QObject
{
    Q_OBJECT

private slots:
    // The tables are filled before any lookup. buildingTwiceChangesNothing later checks that a
    // repeated fill keeps the same names.
    void initTestCase() { initializeEnumNames(); }

    void sizes()
    {
        // The counts are the numbers of names in each table. With 12 palettes the last one,
        // SUMMER, sits at index 11, as the lookups below expect.
        QCOMPARE(TemperatureUnitNames::size(), 4);
        QCOMPARE(ColorPaletteNames::size(), 12);
        QCOMPARE(PixelFilterTypeNames::size(), 4);
        QCOMPARE(StarkModeNames::size(), 2);
        QCOMPARE(HistoryAverageModeNames::size(), 2);
        QCOMPARE(EvkCommandNames::size(), 22);
    }

    void lookUpByName_data()
    {
        QTest::addColumn<QString>("enumeration");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("value"); // -1: none

        // These rows show that matching is exact. A different case, a trailing blank, a shorter
        // prefix, a longer string, a full declaration or the empty string all fail.
        QTest::newRow("palette exact") << "palette" << QByteArray("HEATED_IRON") << 1;
        QTest::newRow("palette lower case") << "palette" << QByteArray("heated_iron") << -1;
        QTest::newRow("palette empty") << "palette" << QByteArray("") << -1;
        QTest::newRow("palette trailing blank") << "palette" << QByteArray("HEATED_IRON ") << -1;
        QTest::newRow("palette last") << "palette" << QByteArray("SUMMER") << 11;
        QTest::newRow("command GFRA") << "command" << QByteArray("GFRA") << 9;
        QTest::newRow("command prefix") << "command" << QByteArray("GFR") << -1;
        QTest::newRow("command longer") << "command" << QByteArray("GFRAX") << -1;
        QTest::newRow("command HOST") << "command" << QByteArray("HOST") << 21;
        QTest::newRow("unit by name") << "unit" << QByteArray("DECI_KELVIN") << 3;
        QTest::newRow("unit full declaration") << "unit" << QByteArray("KELVIN = 0") << -1;
        QTest::newRow("unit name then blank") << "unit" << QByteArray("KELVIN ") << -1;
        // Stark names are in mixed case, so only the exact spelling matches and the upper-case
        // form is rejected.
        QTest::newRow("stark mixed case") << "stark" << QByteArray("BGSmoothSTARK") << 1;
        QTest::newRow("stark upper case") << "stark" << QByteArray("STARKALONE") << -1;
        QTest::newRow("history") << "history" << QByteArray("HISTORY_AVERAGE_STANDARD") << 1;
        QTest::newRow("filter") << "filter" << QByteArray("PIXEL_FILTER_MEAN") << 1;
    }

    void lookUpByName()
    {
        QFETCH(QString, enumeration);
        QFETCH(QByteArray, text);
        QFETCH(int, value);

        // A heap copy of exactly the text and its NUL, so ASan sees any read past the candidate.
        std::vector<char> candidate(text.constData(), text.constData() + text.size() + 1);
        // Stays empty when valueOf finds nothing, and value_or(-1) then matches the rows that
        // expect no value.
        std::optional<int> got;
        // Each enumeration name selects its own table. A name not listed here leaves got empty,
        // which could only pass a -1 row.
        if (enumeration == "palette") {
            if (auto v = ColorPaletteNames::valueOf(candidate.data()))
                got = int(*v);
        } else if (enumeration == "command") {
            if (auto v = EvkCommandNames::valueOf(candidate.data()))
                got = int(*v);
        } else if (enumeration == "unit") {
            if (auto v = TemperatureUnitNames::valueOf(candidate.data()))
                got = int(*v);
        } else if (enumeration == "stark") {
            if (auto v = StarkModeNames::valueOf(candidate.data()))
                got = int(*v);
        } else if (enumeration == "history") {
            if (auto v = HistoryAverageModeNames::valueOf(candidate.data()))
                got = int(*v);
        } else if (enumeration == "filter") {
            if (auto v = PixelFilterTypeNames::valueOf(candidate.data()))
                got = int(*v);
        }
        QCOMPARE(got.value_or(-1), value);
    }

    void namesOfValues()
    {
        QCOMPARE(QByteArray(TemperatureUnitNames::nameOf(3)), QByteArray("DECI_KELVIN"));
        QCOMPARE(QByteArray(TemperatureUnitNames::nameOf(TemperatureUnit::KELVIN)), QByteArray("KELVIN"));
        // nameOf returns null for indices outside 0 to size()-1, both above the top and below
        // zero.
        QVERIFY(TemperatureUnitNames::nameOf(4) == nullptr);
        QCOMPARE(QByteArray(ColorPaletteNames::nameOf(11)), QByteArray("SUMMER"));
        QVERIFY(ColorPaletteNames::nameOf(12) == nullptr);
        QVERIFY(ColorPaletteNames::nameOf(-1) == nullptr);
        QCOMPARE(QByteArray(EvkCommandNames::nameOf(EvkCommand::RRAL)), QByteArray("RRAL"));
    }

    void everyNameRoundTrips()
    {
        // Walks each table by index: valueAt gives the value, nameOf its name, and valueOf the
        // value again. For palettes, value i also sits at index i.
        for (int i = 0; i < ColorPaletteNames::size(); ++i) {
            const ColorPalette p = ColorPaletteNames::valueAt(i);
            QCOMPARE(int(*ColorPaletteNames::valueOf(ColorPaletteNames::nameOf(p))), int(p));
            QCOMPARE(int(p), i);
        }
        for (int i = 0; i < EvkCommandNames::size(); ++i) {
            const EvkCommand c = EvkCommandNames::valueAt(i);
            QCOMPARE(int(*EvkCommandNames::valueOf(EvkCommandNames::nameOf(c))), i);
            // Every command name is exactly four characters long.
            QCOMPARE(std::strlen(EvkCommandNames::nameOf(c)), std::size_t(4));
        }
        for (int i = 0; i < TemperatureUnitNames::size(); ++i)
            QCOMPARE(int(*TemperatureUnitNames::valueOf(TemperatureUnitNames::nameOf(i))), i);
    }

    void buildingTwiceChangesNothing()
    {
        // Compared by pointer rather than by text, so a rebuild that reallocated the names would
        // fail even with equal strings.
        const char *before = ColorPaletteNames::nameOf(ColorPalette::BONE);
        initializeEnumNames();
        ColorPaletteNames::initializeNames();
        QCOMPARE(ColorPaletteNames::nameOf(ColorPalette::BONE), before);
        QCOMPARE(QByteArray(before), QByteArray("BONE"));
    }

    void unitSymbols()
    {
        QCOMPARE(QByteArray(temperatureUnitSymbol(TemperatureUnit::KELVIN)), QByteArray("K"));
        // The degree sign is written as its two UTF-8 bytes, so each degree symbol is three bytes
        // long, as the strlen check confirms.
        QCOMPARE(QByteArray(temperatureUnitSymbol(TemperatureUnit::DEGREE_C)), QByteArray("\xC2\xB0" "C"));
        QCOMPARE(QByteArray(temperatureUnitSymbol(TemperatureUnit::DEGREE_F)), QByteArray("\xC2\xB0" "F"));
        QCOMPARE(std::strlen(temperatureUnitSymbol(TemperatureUnit::DEGREE_F)), std::size_t(3));
        QCOMPARE(QByteArray(temperatureUnitSymbol(TemperatureUnit::DECI_KELVIN)), QByteArray("dK"));
        // Decoding the bytes as UTF-8 gives the same QString as the source literal.
        QCOMPARE(QString::fromUtf8(temperatureUnitSymbol(TemperatureUnit::DEGREE_C)), QString::fromUtf8("°C"));
    }
};

// No application object is created, since nothing here uses events.
QTEST_APPLESS_MAIN(TestTembraEnums)
#include "tst_tembraenums.moc"
