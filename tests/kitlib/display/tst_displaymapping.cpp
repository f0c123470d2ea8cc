/*
 * Checks DisplayMapping's turning and mirroring of thermal images against its own coordinate
 * mapping for every rotation, with and without mirror. Each test image paints every sensor pixel,
 * enlarged to a multiplier-sized block, in a colour built from its column and row, so any display
 * pixel read back names the sensor pixel it came from. The data functions build rows over frame
 * sizes, multipliers, rotations, mirror flags and image formats. The test functions fetch a row,
 * call the mapping, and compare its picture, its points and its blocks with each other.
 * Hand-worked points, clamping and empty or zero inputs are fixed case by case.
 */
#include "displaymapping.h"
#include "thermogramrotation.h"

#include <QImage>
#include <QRect>
#include <QTest>

using namespace libtembraqt5;

namespace {

// Each sensor pixel gets a colour that names it, so a turned picture tells which pixel it shows.
QRgb colourOf(int c, int r)
{
    // Red carries the column and green the row, so both must stay below 256; the largest frame
    // used here is 160 x 120. The fixed blue keeps sensor (0, 0) from being plain black.
    return qRgb(c, r, 0x5a);
}

QImage namedSensorImage(int width, int height, int multiplier, QImage::Format format)
{
    // Each sensor pixel covers a multiplier x multiplier block: for width 80 and multiplier 3 the
    // image is 240 pixels wide, and x = 7 belongs to column 7 / 3 = 2.
    QImage image(width * multiplier, height * multiplier, format);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colourOf(x / multiplier, y / multiplier));
    return image;
}

const char *rotationName(ThermogramRotation rotation)
{
    // Gives the text used in row names; an int outside the four named turns reads "?".
    switch (rotation) {
    case ROTATION_0: return "0";
    case ROTATION_90: return "90";
    case ROTATION_180: return "180";
    case ROTATION_270: return "270";
    }
    return "?";
}

} // namespace

// Each slot with a _data partner runs once per row that the partner adds; the last two slots are
// single cases.
class TestDisplayMapping : public QObject
{
    Q_OBJECT

private slots:
    void turnedPictureShowsTheMappedPixel_data();
    void turnedPictureShowsTheMappedPixel();
    void roundTrip_data();
    void roundTrip();
    void knownPoints_data();
    void knownPoints();
    void centroidFollowsTheBlockMapping_data();
    void centroidFollowsTheBlockMapping();
    void partLandsWhereTheWholeTurnPutsIt_data();
    void partLandsWhereTheWholeTurnPutsIt();
    void pointsOutsideTheDisplayClampToTheFrame();
    void emptyFrameAndZeroMultiplier();
};

void TestDisplayMapping::turnedPictureShowsTheMappedPixel_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("multiplier");
    // Rotation and format are carried as ints and cast back after QFETCH.
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<int>("format");
    // The two non-square frames make a width/height mix-up after a quarter turn change the display
    // size; the square frame would hide it.
    const QSize sizes[] = {{80, 62}, {160, 120}, {50, 50}};
    // The processor's 24-bit images and the 32-bit ones the label paints on.
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32})
        for (const QSize &size : sizes)
            for (int multiplier : {1, 3})
                for (int rotation = ROTATION_0; rotation <= ROTATION_270; ++rotation)
                    for (bool mirror : {false, true})
                        QTest::addRow("%s %dx%d m%d r%s%s", format == QImage::Format_RGB888 ? "rgb888" : "rgb32",
                                      size.width(), size.height(), multiplier,
                                      rotationName(ThermogramRotation(rotation)), mirror ? " mirrored" : "")
                            << size.width() << size.height() << multiplier << rotation << mirror << int(format);
}

// Every display pixel of the turned and mirrored picture shows the sensor pixel that the
// mapping names for it.
void TestDisplayMapping::turnedPictureShowsTheMappedPixel()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, multiplier);
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    QFETCH(int, format);
    const auto turn = ThermogramRotation(rotation);

    const QImage image = namedSensorImage(width, height, multiplier, QImage::Format(format));
    const QImage display = DisplayMapping::turnAndMirror(image, turn, mirror);
    const QSize blocks = DisplayMapping::displayBlocks(turn, width, height);
    // The display must hold exactly one multiplier x multiplier block per sensor pixel, laid out
    // in the block grid that displayBlocks reports for the turn.
    QCOMPARE(display.size(), blocks * multiplier);
    QCOMPARE(display.format(), QImage::Format(format));
    // Turning one pixel of each block and enlarging after gives the same picture, in 32 bits.
    const QImage enlarged = DisplayMapping::turnAndMirrorEnlarged(image, unsigned(multiplier), turn, mirror);
    QCOMPARE(enlarged.format(), QImage::Format_RGB32);
    // The 24-bit picture is converted to 32 bits first, so both sides of the comparison share a
    // format.
    QCOMPARE(enlarged, display.convertToFormat(QImage::Format_RGB32));

    for (int y = 0; y < display.height(); ++y) {
        for (int x = 0; x < display.width(); ++x) {
            // sensorPixelAt maps a display pixel back to a sensor pixel; the colour found at that
            // display pixel must name the same column and row.
            const QPoint pixel = DisplayMapping::sensorPixelAt(QPoint(x, y), turn, mirror,
                                                               unsigned(multiplier), width, height);
            if (display.pixel(x, y) != colourOf(pixel.x(), pixel.y())) {
                const QRgb shown = display.pixel(x, y);
                // Red and green of the shown colour are the column and row that turnAndMirror
                // actually put there, printed next to the mapping's answer.
                QFAIL(qPrintable(QStringLiteral("display (%1, %2) shows sensor (%3, %4), mapping says (%5, %6)")
                                     .arg(x).arg(y).arg(qRed(shown)).arg(qGreen(shown))
                                     .arg(pixel.x()).arg(pixel.y())));
            }
        }
    }
}

void TestDisplayMapping::roundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QPoint>("sensorPixel");
    const QSize sizes[] = {{80, 62}, {160, 120}, {50, 50}};
    // {1, h - 2} sits one step in from a corner, where an off-by-one on either axis shows.
    for (const QSize &size : sizes) {
        const int w = size.width();
        const int h = size.height();
        // Corners, the middle of each edge and two inner points.
        const QPoint points[] = {{0, 0},         {w - 1, 0},     {0, h - 1},     {w - 1, h - 1},
                                 {w / 2, 0},     {0, h / 2},     {w - 1, h / 2}, {w / 2, h - 1},
                                 {w / 2, h / 2}, {1, h - 2}};
        for (int rotation = ROTATION_0; rotation <= ROTATION_270; ++rotation)
            for (bool mirror : {false, true})
                for (const QPoint &p : points)
                    QTest::addRow("%dx%d r%s%s (%d,%d)", w, h, rotationName(ThermogramRotation(rotation)),
                                  mirror ? " mirrored" : "", p.x(), p.y())
                        << w << h << 5 << rotation << mirror << p;
    }
}

// Sensor pixel -> display block -> every display pixel of the block -> the same sensor pixel.
void TestDisplayMapping::roundTrip()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, multiplier);
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    QFETCH(QPoint, sensorPixel);
    const auto turn = ThermogramRotation(rotation);

    // displayBlockOf is the forward mapping; its block must lie inside the turned grid before the
    // pixels in it are tried.
    const QPoint block = DisplayMapping::displayBlockOf(sensorPixel, turn, mirror, width, height);
    const QSize blocks = DisplayMapping::displayBlocks(turn, width, height);
    QVERIFY(block.x() >= 0 && block.x() < blocks.width());
    QVERIFY(block.y() >= 0 && block.y() < blocks.height());
    // For multiplier 5, dy takes 0 and 4 and dx takes 0, 2 and 4: six pixels on the block's top
    // and bottom rows, each of which must map back to the one sensor pixel.
    for (int dy : {0, multiplier - 1})
        for (int dx : {0, multiplier / 2, multiplier - 1})
            QCOMPARE(DisplayMapping::sensorPixelAt(block * multiplier + QPoint(dx, dy), turn, mirror,
                                                   unsigned(multiplier), width, height),
                     sensorPixel);
}

void TestDisplayMapping::knownPoints_data()
{
    QTest::addColumn<QPoint>("display");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QPoint>("sensorPixel");
    // 80 x 62, multiplier 4.
    QTest::newRow("r90 top-left") << QPoint(0, 0) << int(ROTATION_90) << false << QPoint(0, 61);
    QTest::newRow("r90 mirrored top-left") << QPoint(0, 0) << int(ROTATION_90) << true << QPoint(0, 0);
    // (11, 15) / 4 = (2, 3): any pixel inside a block names that block's sensor pixel.
    QTest::newRow("r0 inside block (2, 3)") << QPoint(11, 15) << int(ROTATION_0) << false << QPoint(2, 3);
    QTest::newRow("r0 mirrored top-left") << QPoint(0, 0) << int(ROTATION_0) << true << QPoint(79, 0);
    // A half turn puts the sensor's last pixel (79, 61) at the display's top-left, and three
    // quarters put the top-right (79, 0) there.
    QTest::newRow("r180 top-left") << QPoint(0, 0) << int(ROTATION_180) << false << QPoint(79, 61);
    QTest::newRow("r270 top-left") << QPoint(0, 0) << int(ROTATION_270) << false << QPoint(79, 0);
    QTest::newRow("r270 mirrored top-left") << QPoint(0, 0) << int(ROTATION_270) << true << QPoint(79, 61);
}

void TestDisplayMapping::knownPoints()
{
    QFETCH(QPoint, display);
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    QFETCH(QPoint, sensorPixel);
    QCOMPARE(DisplayMapping::sensorPixelAt(display, ThermogramRotation(rotation), mirror, 4, 80, 62), sensorPixel);
}

void TestDisplayMapping::centroidFollowsTheBlockMapping_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    for (int rotation = ROTATION_0; rotation <= ROTATION_270; ++rotation)
        for (bool mirror : {false, true})
            QTest::addRow("r%s%s", rotationName(ThermogramRotation(rotation)), mirror ? " mirrored" : "")
                << rotation << mirror;
}

// The corner of a sensor pixel's image block lands on the corner of its display block, and a
// fraction of a pixel is cut off after the mapping.
void TestDisplayMapping::centroidFollowsTheBlockMapping()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    const auto turn = ThermogramRotation(rotation);
    // sensor * m is the top-left corner of the sensor pixel's block in the image. displayPointOf
    // must put it on block * m, the top-left of the display block, whatever the turn.
    const int m = 2;
    for (const QPoint &sensor : {QPoint(10, 20), QPoint(0, 0), QPoint(79, 61), QPoint(33, 7)}) {
        const QPoint block = DisplayMapping::displayBlockOf(sensor, turn, mirror, 80, 62);
        QCOMPARE(DisplayMapping::displayPointOf(QPointF(sensor * m), turn, mirror, m, 80, 62), block * m);
    }
    // The worked case: centroid (10.0, 20.0), m = 2, a quarter turn without mirror.
    if (turn == ROTATION_90 && !mirror)
        QCOMPARE(DisplayMapping::displayPointOf(QPointF(10.0, 20.0), turn, mirror, 2, 80, 62), QPoint(102, 10));
    // Truncation toward zero: 20.75 is shown at 20, and (W - 1)m - 20.75 = 137.25 at 137.
    if (turn == ROTATION_0)
        QCOMPARE(DisplayMapping::displayPointOf(QPointF(20.75, 3.5), turn, mirror, 2, 80, 62),
                 mirror ? QPoint(137, 3) : QPoint(20, 3));
}

void TestDisplayMapping::partLandsWhereTheWholeTurnPutsIt_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QRect>("part");
    // Inside, on the corners, one pixel, the whole image, and reaching past the edges.
    const QRect parts[] = {QRect(17, 9, 40, 23), QRect(0, 0, 12, 7), QRect(151, 113, 9, 7), QRect(80, 60, 1, 1),
                           QRect(0, 0, 160, 120), QRect(-5, 100, 30, 40)};
    for (int rotation = ROTATION_0; rotation <= ROTATION_270; ++rotation)
        for (bool mirror : {false, true})
            for (const QRect &part : parts)
                QTest::addRow("r%s%s %d,%d %dx%d", rotationName(ThermogramRotation(rotation)), mirror ? " mirrored" : "",
                              part.x(), part.y(), part.width(), part.height())
                    << rotation << mirror << part;
}

// A changed part of an image, turned into the turned image, gives the turn of the changed image;
// the pixels outside the part stay as they were.
void TestDisplayMapping::partLandsWhereTheWholeTurnPutsIt()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    QFETCH(QRect, part);
    const auto turn = ThermogramRotation(rotation);
    const QImage image = namedSensorImage(160, 120, 1, QImage::Format_RGB32);
    // QImage shares data until written, so painting changed leaves image as it was.
    QImage changed = image;
    const QRect inside = part.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            changed.setPixel(x, y, qRgb(255 - x % 256, 255 - y, 0xa5));

    QImage display = DisplayMapping::turnAndMirror(image, turn, mirror);
    // The part's top-left and the full image size are what place the turned part. With (-5, 100,
    // 30, 40) the result must still equal the whole turn, so nothing from outside the image may
    // land in display.
    DisplayMapping::turnAndMirrorInto(changed.copy(part), part.topLeft(), image.size(), turn, mirror, display);
    QCOMPARE(display, DisplayMapping::turnAndMirror(changed, turn, mirror));
}

void TestDisplayMapping::pointsOutsideTheDisplayClampToTheFrame()
{
    // One past the right and bottom edge (the label's own clamp allows it) and far outside.
    QCOMPARE(DisplayMapping::sensorPixelAt(QPoint(400, 310), ROTATION_0, false, 5, 80, 62), QPoint(79, 61));
    // Block (1000, 1000) under a quarter turn clamps to the last column and, because rows count up
    // from the bottom edge, to row 0.
    QCOMPARE(DisplayMapping::sensorPixelAt(QPoint(5000, 5000), ROTATION_90, false, 5, 80, 62), QPoint(79, 0));
    QCOMPARE(DisplayMapping::sensorPixelAt(QPoint(-7, -7), ROTATION_0, false, 1, 80, 62), QPoint(0, 0));
    // Display x 310 is block 62 under a mirrored quarter turn, one past row 61; the sensor column
    // stays 0.
    QCOMPARE(DisplayMapping::sensorPixelAt(QPoint(310, 0), ROTATION_90, true, 5, 80, 62), QPoint(0, 61));
}

void TestDisplayMapping::emptyFrameAndZeroMultiplier()
{
    // An empty frame yields (-1, -1), which lies outside any frame, instead of a pixel.
    QCOMPARE(DisplayMapping::sensorPixelAt(QPoint(0, 0), ROTATION_0, false, 5, 0, 0), QPoint(-1, -1));
    // Multiplier 0 acts as 1, so display (3, 2) at r0 is sensor (3, 2).
    QCOMPARE(DisplayMapping::sensorPixelAt(QPoint(3, 2), ROTATION_0, false, 0, 80, 62), QPoint(3, 2));
    // Mirrored at multiplier 1, x becomes (80 - 1) - 2 = 77 and y is unchanged.
    QCOMPARE(DisplayMapping::displayPointOf(QPointF(2, 3), ROTATION_0, true, 0, 80, 62), QPoint(77, 3));
    QVERIFY(DisplayMapping::turnAndMirror(QImage(), ROTATION_90, true).isNull());
    QVERIFY(DisplayMapping::turnAndMirrorEnlarged(QImage(), 2, ROTATION_90, true).isNull());
    // Not a whole number of blocks; a multiplier of 0 counts as 1.
    const QImage odd = namedSensorImage(7, 5, 1, QImage::Format_RGB888);
    // Seven columns and five rows don't split into 2 x 2 blocks, so the enlarged turn returns a
    // null image.
    QVERIFY(DisplayMapping::turnAndMirrorEnlarged(odd, 2, ROTATION_0, false).isNull());
    QCOMPARE(DisplayMapping::turnAndMirrorEnlarged(odd, 0, ROTATION_270, true),
             DisplayMapping::turnAndMirror(odd, ROTATION_270, true).convertToFormat(QImage::Format_RGB32));
}

// Runs the slots under a core application, without a GUI.
QTEST_GUILESS_MAIN(TestDisplayMapping)
#include "tst_displaymapping.moc"
