/*
 * Tests ThermogramViewerLabel, the widget that shows a processed thermogram turned and mirrored,
 * with face rectangles, a black-body outline and a cross target drawn over it. The helpers in the
 * anonymous namespace build real display images from synthetic thermograms and read back the
 * label's pixmap. They also compute where a pixel of the unturned image lands after rotation and
 * mirror, and paint a reference composition that the label must match pixel for pixel. init gives
 * every test function a fresh label that is shown, exposed and active. Mouse input is sent to the
 * label's window at window coordinates.
 */
#include "displaymapping.h"
#include "framegeometry.h"
#include "metatypes.h"
#include "processedresult.h"
#include "thermogramrotation.h"
#include "thermogramviewerlabel.h"

#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <utility>

using namespace libtembraqt5;

namespace {

// isGreen compares each pixel for exact equality with this value, so blended edge pixels of
// another shade do not count.
const QRgb kGreen = qRgb(0, 255, 0);

// A real display image of an 80 x 62 frame with a gradient, enlarged by m.
QImage processedImage(unsigned int m, int width = 80, int height = 62)
{
    // Values rise by 2 per column and 3 per row from 2900, e.g. 3241 at (79, 61); enlarged by m =
    // 2, an 80 x 62 frame becomes 160 x 124.
    const auto thermogram = tembratest::makeThermogram(
        width, height, [](int c, int r) { return ushort(2900 + 2 * c + 3 * r); });
    return tembratest::processedResult(thermogram, tembratest::displayTestConfig(m)).image;
}

QImage shownPicture(const ThermogramViewerLabel &label)
{
    // A null pixmap gives a null image, which the inactive-label test relies on. Conversion to
    // RGB32 makes pixel() comparable with kGreen.
    const QPixmap pixmap = label.pixmap(Qt::ReturnByValue);
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

bool isGreen(const QImage &image, const QPoint &p)
{
    // The bounds check comes first, so points off the image count as not green instead of reading
    // out of range.
    return image.rect().contains(p) && image.pixel(p) == kGreen;
}

// The pen is two pixels wide, so a line lies within one pixel of its drawn coordinate.
bool greenNear(const QImage &image, const QPoint &p)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (isGreen(image, p + QPoint(dx, dy)))
                return true;
    return false;
}

// Uses a 5 x 5 window, wider than greenNear's 3 x 3, so "absent" is stricter than "present" and a
// line drawn slightly off cannot pass as absent.
bool noGreenNear(const QImage &image, const QPoint &p)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (isGreen(image, p + QPoint(dx, dy)))
                return false;
    return true;
}

// Where a pixel of the unturned image appears on the display: turned clockwise, then mirrored.
QPoint onDisplay(const QPoint &p, const QSize &imageSize, ThermogramRotation rotation, bool mirror)
{
    // Worked example for a 160 x 124 image at ROTATION_90: p (0, 0) becomes (123, 0); the display
    // is then 124 wide, so mirroring gives (0, 0).
    const int w = imageSize.width();
    const int h = imageSize.height();
    QPoint q;
    int displayWidth = w;
    switch (rotation) {
    case ROTATION_0: q = p; break;
    case ROTATION_90: q = QPoint(h - 1 - p.y(), p.x()); displayWidth = h; break;
    case ROTATION_180: q = QPoint(w - 1 - p.x(), h - 1 - p.y()); break;
    case ROTATION_270: q = QPoint(p.y(), w - 1 - p.x()); displayWidth = h; break;
    }
    if (mirror)
        q.setX(displayWidth - 1 - q.x());
    return q;
}

// The picture composed the plain way: overlays painted on the unturned image in 32 bits, the
// whole turned and mirrored pixel by pixel, the cross on top.
QImage plainlyComposed(const QImage &image, const QPolygonF &outline, const QVector<QRectF> &faces,
                       ThermogramRotation rotation, bool mirror, const QPoint &cross)
{
    // The overlays are painted on a 32-bit copy, so painting and the later pixel reads share one
    // format.
    QImage canvas = image.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.setPen(ThermogramViewerLabel::overlayPen());
    painter.setBrush(Qt::NoBrush);
    // With NoBrush only the outline's edges are drawn; a two-point polygon still yields a line.
    painter.drawPolygon(outline, Qt::OddEvenFill);
    for (const QRectF &face : faces)
        painter.drawRect(face);
    painter.end();
    // The overlays are turned and mirrored together with the picture, so their lines move with it.
    QImage display = DisplayMapping::turnAndMirror(canvas, rotation, mirror);
    painter.begin(&display);
    painter.setPen(ThermogramViewerLabel::overlayPen());
    // The cross is painted after turning, in display coordinates, with arms reaching 8 px from the
    // target; the tests check them at 7 px.
    painter.drawLine(cross.x(), cross.y() + 8, cross.x(), cross.y() - 8);
    painter.drawLine(cross.x() + 8, cross.y(), cross.x() - 8, cross.y());
    return display;
}

// Mouse input through the label's window, as the platform delivers it.
QPoint inWindow(const QWidget &widget, const QPoint &p)
{
    // QTest mouse functions on a QWindow take window coordinates, so label points are mapped to
    // the top-level window.
    return widget.mapTo(widget.window(), p);
}

} // namespace

class TestThermogramViewerLabel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void overlaysTurnWithThePicture_data();
    void overlaysTurnWithThePicture();
    void pictureIsThePlainComposition_data();
    void pictureIsThePlainComposition();
    void centroidPlacesTheTarget_data();
    void centroidPlacesTheTarget();
    void centroidOfZeroLeavesTheTarget();
    void oneCompositionShowsWhatBothImageSlotsShow();
    void dragMovesTheTargetAndReleaseFollowsTheLastMove();
    void rightButtonRemovesTheCross();
    void dragPastTheEdgesClampsTheTarget();
    void inactiveLabelIgnoresImagesAndMouse();
    void multiplierChangeScalesTheTarget();
    void mirrorAndRotationKeepTheCrossOnItsPoint();
    void reduceNetdCentresTheTargetAlsoWhileInactive();

private:
    // Replaced in init before every test function, which destroys the previous label.
    std::unique_ptr<ThermogramViewerLabel> mLabel;
};

void TestThermogramViewerLabel::initTestCase()
{
    // Registers the library's types once, before any label is created.
    registerTembraMetaTypes();
}

void TestThermogramViewerLabel::init()
{
    mLabel = std::make_unique<ThermogramViewerLabel>();
    mLabel->show();
    // The window must be exposed before mouse events sent to its handle reach the label.
    QVERIFY(QTest::qWaitForWindowExposed(mLabel.get()));
    // Only an active label takes images and mouse input (see inactiveLabelIgnoresImagesAndMouse).
    mLabel->setIsActive(true);
}

void TestThermogramViewerLabel::overlaysTurnWithThePicture_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    // Eight rows: four rotations, each plain and mirrored.
    for (int rotation = ROTATION_0; rotation <= ROTATION_270; ++rotation)
        for (bool mirror : {false, true})
            QTest::addRow("%d degrees%s", rotation * 90, mirror ? " mirrored" : "") << rotation << mirror;
}

// The outline and the life-detection rectangle sit on the same scene points in every rotation
// and mirror; the cross stays upright around the point the user clicked.
void TestThermogramViewerLabel::overlaysTurnWithThePicture()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    const auto turn = ThermogramRotation(rotation);
    ThermogramViewerLabel &label = *mLabel;
    // Orientation and flip are set before any image arrives, so the first composition already uses
    // them.
    label.receiveNewOrientation(turn);
    label.receiveFlip(mirror);

    const QImage image = processedImage(2); // 160 x 124
    QVERIFY(!image.isNull());
    const QPolygonF outline(QRectF(100, 60, 40, 40));
    const QRectF face(10, 10, 24, 16);
    // Faces and the black-body outline come through separate slots; the second delivery keeps the
    // faces from the first.
    label.receiveDisplayImageWithFaces(image, {face});
    label.receiveDisplayImageWithBlackBodies(image, outline, QPointF(0, 0));

    // Quarter turns swap the sides: 160 x 124 is shown as 124 x 160.
    const QSize shownSize = turn == ROTATION_90 || turn == ROTATION_270 ? image.size().transposed() : image.size();
    QImage shown = shownPicture(label);
    QCOMPARE(shown.size(), shownSize);
    // The label resizes itself to the picture it shows.
    QCOMPARE(label.size(), shownSize);

    // Middles of the outline's edges and of the rectangle's edges, and points well inside both.
    const QPoint outlineEdges[] = {{120, 60}, {120, 100}, {100, 80}, {140, 80}};
    // The face rectangle spans x 10 to 34 and y 10 to 26, so (22, 10) is the middle of its top
    // edge and (10, 18) the middle of its left edge.
    const QPoint faceEdges[] = {{22, 10}, {22, 26}, {10, 18}, {34, 18}};
    for (const QPoint &p : outlineEdges)
        QVERIFY2(greenNear(shown, onDisplay(p, image.size(), turn, mirror)), "outline edge not drawn");
    for (const QPoint &p : faceEdges)
        QVERIFY2(greenNear(shown, onDisplay(p, image.size(), turn, mirror)), "rectangle edge not drawn");
    // The centres of both shapes are checked with the wider window: only edges are drawn, with no
    // fill.
    QVERIFY(noGreenNear(shown, onDisplay(QPoint(120, 80), image.size(), turn, mirror)));
    QVERIFY(noGreenNear(shown, onDisplay(QPoint(22, 18), image.size(), turn, mirror)));

    // The cross, in display coordinates whatever the rotation.
    const QPoint click(70, 40);
    // The click is in display coordinates, and the target is stored exactly as clicked rather than
    // mapped back through the rotation.
    QTest::mouseClick(label.windowHandle(), Qt::LeftButton, {}, inWindow(label, click));
    QCOMPARE(QPoint(label.targetX(), label.targetY()), click);
    shown = shownPicture(label);
    // Points 7 px out lie on the 8 px arms; (0, -12) is past an arm's end and (6, 6) lies off both
    // arms.
    for (const QPoint &arm : {QPoint(0, -7), QPoint(0, 7), QPoint(-7, 0), QPoint(7, 0)})
        QVERIFY2(greenNear(shown, click + arm), "cross arm missing");
    QVERIFY(noGreenNear(shown, click + QPoint(0, -12)));
    QVERIFY(noGreenNear(shown, click + QPoint(6, 6)));
}

void TestThermogramViewerLabel::pictureIsThePlainComposition_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<bool>("sensorBlocks");
    QTest::addColumn<QPolygonF>("outline");
    // The slanted outline has fractional corners; the flat one has no area but must still be
    // drawn.
    const QPolygonF slanted({QPointF(3, 2), QPointF(130.5, 41.25), QPointF(61, 179), QPointF(1, 90)});
    const QPolygonF flat(QVector<QPointF>{QPointF(20, 100), QPointF(200, 100)}); // no area, still drawn
    // 2 image kinds x 4 rotations x 2 mirrors x 2 outlines gives 32 rows.
    for (bool blocks : {true, false})
        for (int rotation = ROTATION_0; rotation <= ROTATION_270; ++rotation)
            for (bool mirror : {false, true}) {
                const char *image = blocks ? "enlarged" : "any image";
                const char *mirrored = mirror ? " mirrored" : "";
                QTest::addRow("%s %d degrees%s", image, rotation * 90, mirrored) << rotation << mirror << blocks << slanted;
                QTest::addRow("%s %d degrees%s, flat outline", image, rotation * 90, mirrored)
                    << rotation << mirror << blocks << flat;
            }
}

// Pixel for pixel what painting on the unturned picture and turning it all gives: slanted and
// straight outline edges, rectangles at and past the edges, the cross. An enlarged sensor image
// is turned on its sensor pixels; an image of another size pixel by pixel.
void TestThermogramViewerLabel::pictureIsThePlainComposition()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    QFETCH(bool, sensorBlocks);
    QFETCH(QPolygonF, outline);
    const auto turn = ThermogramRotation(rotation);
    ThermogramViewerLabel &label = *mLabel;
    label.receiveNewOrientation(turn);
    label.receiveFlip(mirror);
    // 240 x 186 is the 80 x 62 sensor times 3, so its pixels come in 3 x 3 blocks.
    QImage image = processedImage(3); // 240 x 186
    if (!sensorBlocks) {
        // A 227 x 181 crop is no whole multiple of 80 x 62, and the scattered pixels break the
        // blocks, so this image must be turned pixel by pixel.
        image = image.copy(0, 0, 227, 181);
        for (int y = 0; y < image.height(); y += 2)
            for (int x = y % 3; x < image.width(); x += 5)
                image.setPixel(x, y, qRgb(x % 256, 255 - y, 40));
    }
    // Declares an 80 x 62 sensor, which the enlarged case matches.
    label.setSensorSize(QSize(80, 62));
    // The first face has half-pixel edges, the second reaches past the right and bottom edges, and
    // the third starts left of x = 0.
    const QVector<QRectF> faces = {QRectF(10.5, 10.5, 24, 16), QRectF(200, 150, 60, 60), QRectF(-3, 60, 9, 9)};
    // The first delivery gives the label its picture size before the target is set.
    label.receiveDisplayImageWithOverlays(image, faces, outline, QPointF(0, 0));
    // The label's own size clamps the target, so it is placed on the picture.
    const QPoint cross(70, 40);
    label.setTarget(cross.x(), cross.y());
    // Delivered again so the shown picture includes the cross at the placed target.
    label.receiveDisplayImageWithOverlays(image, faces, outline, QPointF(0, 0));
    const QImage shown = shownPicture(label);
    const QImage expected = plainlyComposed(image, outline, faces, turn, mirror, cross);
    QCOMPARE(shown.size(), expected.size());
    // Every pixel is compared; the first mismatch is reported with its coordinates and both
    // colours as hex ARGB.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("(%1, %2) shows %3, composed plainly %4")
                                     .arg(x).arg(y).arg(shown.pixel(x, y), 8, 16).arg(expected.pixel(x, y), 8, 16)));
}

void TestThermogramViewerLabel::centroidPlacesTheTarget_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QPoint>("target");
    // Centroid (10.0, 20.0) on an image enlarged by 2.
    QTest::newRow("80x62 quarter turn") << 80 << 62 << int(ROTATION_90) << false << QPoint(102, 10);
    QTest::newRow("80x62 quarter turn mirrored") << 80 << 62 << int(ROTATION_90) << true << QPoint(20, 10);
    QTest::newRow("80x62 upright mirrored") << 80 << 62 << int(ROTATION_0) << true << QPoint(148, 20);
    QTest::newRow("80x62 half turn") << 80 << 62 << int(ROTATION_180) << false << QPoint(148, 102);
    QTest::newRow("80x62 three quarters") << 80 << 62 << int(ROTATION_270) << false << QPoint(20, 148);
    // Another kit's frame: the target follows this image's own 50 x 50, not the last parsed geometry.
    QTest::newRow("50x50 quarter turn") << 50 << 50 << int(ROTATION_90) << false << QPoint(78, 10);
    QTest::newRow("50x50 three quarters mirrored") << 50 << 50 << int(ROTATION_270) << true << QPoint(78, 88);
}

void TestThermogramViewerLabel::centroidPlacesTheTarget()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    QFETCH(QPoint, target);
    ThermogramViewerLabel &label = *mLabel;
    label.receiveNewOrientation(ThermogramRotation(rotation));
    label.receiveFlip(mirror);
    label.setSensorSize(QSize(width, height));
    const QImage image = processedImage(2, width, height);
    label.receiveDisplayImageWithBlackBodies(image, QPolygonF(), QPointF(10.0, 20.0));
    QCOMPARE(QPoint(label.targetX(), label.targetY()), target);
    const QImage shown = shownPicture(label);
    QVERIFY(greenNear(shown, target + QPoint(0, -7)));
    // The right arm is checked only where it would still fall inside the picture.
    QVERIFY(greenNear(shown, target + QPoint(7, 0)) || target.x() + 7 >= shown.width());
}

// A centroid of (0, 0) leaves the target where the click put it, instead of moving it to the
// corner.
void TestThermogramViewerLabel::centroidOfZeroLeavesTheTarget()
{
    ThermogramViewerLabel &label = *mLabel;
    const QImage image = processedImage(2);
    // An image is delivered first so the label has a size to click on.
    label.receiveDisplayImageWithFaces(image);
    QTest::mouseClick(label.windowHandle(), Qt::LeftButton, {}, inWindow(label, QPoint(33, 44)));
    label.receiveDisplayImageWithBlackBodies(image, QPolygonF(), QPointF(0, 0));
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(33, 44));
}

void TestThermogramViewerLabel::oneCompositionShowsWhatBothImageSlotsShow()
{
    ThermogramViewerLabel &twice = *mLabel;
    // A second label, not shown, set active by hand; its picture is still read back through its
    // pixmap.
    ThermogramViewerLabel once;
    once.setIsActive(true);
    const QImage image = processedImage(3);
    const QVector<QRectF> faces = {QRectF(30, 30, 45, 30), QRectF(150, 90, 30, 30)};
    const QPolygonF outline({QPointF(60, 120), QPointF(120, 90), QPointF(150, 150)});
    for (ThermogramViewerLabel *label : {&twice, &once}) {
        label->receiveNewOrientation(ROTATION_270);
        label->receiveFlip(true);
        label->setSensorSize(QSize(80, 62));
    }
    twice.receiveDisplayImageWithFaces(image, faces);
    // The centroid (66, 99) places the target in both labels.
    twice.receiveDisplayImageWithBlackBodies(image, outline, QPointF(66, 99));
    once.receiveDisplayImageWithOverlays(image, faces, outline, QPointF(66, 99));
    QCOMPARE(QPoint(once.targetX(), once.targetY()), QPoint(twice.targetX(), twice.targetY()));
    QCOMPARE(once.size(), twice.size());
    QCOMPARE(shownPicture(once), shownPicture(twice));
    // (150, 105) is the middle of the second face's left edge, so the faces survive the
    // single-call composition.
    QVERIFY(greenNear(shownPicture(once), onDisplay(QPoint(150, 105), image.size(), ROTATION_270, true)));
}

void TestThermogramViewerLabel::dragMovesTheTargetAndReleaseFollowsTheLastMove()
{
    ThermogramViewerLabel &label = *mLabel;
    label.receiveDisplayImageWithFaces(processedImage(2));
    QStringList events;
    // Events are recorded as strings in arrival order, so the exact sequence of target changes and
    // the release can be compared.
    connect(&label, &ThermogramViewerLabel::targetChanged, this,
            [&events](int x, int y) { events << QStringLiteral("target %1,%2").arg(x).arg(y); });
    connect(&label, &ThermogramViewerLabel::updateTargetonMouseRelease, this,
            [&events] { events << QStringLiteral("release"); });

    QWindow *window = label.windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(label, QPoint(30, 40)));
    QTest::mouseMove(window, inWindow(label, QPoint(60, 20)));
    QTest::mouseMove(window, inWindow(label, QPoint(70, 25)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(label, QPoint(70, 25)));

    // The press gives one target and each move one more; the release re-sends the last point
    // before its own signal, making five entries.
    QCOMPARE(events, QStringList({"target 30,40", "target 60,20", "target 70,25", "target 70,25", "release"}));
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(70, 25));
    // The cross's upper arm is drawn 7 px above the new target.
    QVERIFY(greenNear(shownPicture(label), QPoint(70, 25 - 7)));

    // Moving without a button held shows the picture again but moves nothing.
    events.clear();
    // An active label tracks the mouse, so moves arrive without a button held, yet they only
    // redraw.
    QTest::mouseMove(window, inWindow(label, QPoint(90, 90)));
    QVERIFY(events.isEmpty());
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(70, 25));
}

void TestThermogramViewerLabel::rightButtonRemovesTheCross()
{
    ThermogramViewerLabel &label = *mLabel;
    label.receiveDisplayImageWithFaces(processedImage(2));
    QWindow *window = label.windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(label, QPoint(40, 40)));
    QVERIFY(greenNear(shownPicture(label), QPoint(40, 33)));

    QSignalSpy targets(&label, &ThermogramViewerLabel::targetChanged);
    QSignalSpy releases(&label, &ThermogramViewerLabel::updateTargetonMouseRelease);
    // A right press clears the target to (-1, -1) with a single targetChanged, and the cross
    // disappears.
    QTest::mousePress(window, Qt::RightButton, {}, inWindow(label, QPoint(80, 80)));
    QCOMPARE(targets.count(), 1);
    QCOMPARE(targets.at(0), QVariantList({-1, -1}));
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(-1, -1));
    QVERIFY(noGreenNear(shownPicture(label), QPoint(40, 33)));

    // A right release emits nothing and is not handled as a left release.
    QTest::mouseRelease(window, Qt::RightButton, {}, inWindow(label, QPoint(80, 80)));
    QCOMPARE(targets.count(), 1);
    QCOMPARE(releases.count(), 0);
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(-1, -1));
}

void TestThermogramViewerLabel::dragPastTheEdgesClampsTheTarget()
{
    ThermogramViewerLabel &label = *mLabel;
    // The stored target is clamped to 0..width and 0..height inclusive, so (500, 400) becomes
    // (160, 124).
    label.receiveDisplayImageWithFaces(processedImage(2)); // 160 x 124
    QWindow *window = label.windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(label, QPoint(30, 40)));
    // The signal carries the point as dragged; only the stored target is clamped.
    QSignalSpy targets(&label, &ThermogramViewerLabel::targetChanged);
    QTest::mouseMove(window, inWindow(label, QPoint(-30, -5)));
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(0, 0));
    QCOMPARE(targets.count(), 1);
    QCOMPARE(targets.at(0), QVariantList({-30, -5}));
    QTest::mouseMove(window, inWindow(label, QPoint(500, 400)));
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(160, 124));
    QCOMPARE(targets.at(1), QVariantList({500, 400}));
    // One pixel past the left edge is the edge too, not "no target".
    QSignalSpy releases(&label, &ThermogramViewerLabel::updateTargetonMouseRelease);
    // A release at (-1, 50) clamps to (0, 50) rather than leaving -1, which would mean no target.
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(label, QPoint(-1, 50)));
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(0, 50));
    QCOMPARE(releases.count(), 1);
}

void TestThermogramViewerLabel::inactiveLabelIgnoresImagesAndMouse()
{
    ThermogramViewerLabel &label = *mLabel;
    label.setIsActive(false);
    // An inactive label has mouse tracking turned off.
    QVERIFY(!label.hasMouseTracking());
    // The label is given a size so there is an area to click even without a picture.
    label.resize(160, 124);
    label.receiveDisplayImageWithFaces(processedImage(2));
    label.receiveDisplayImageWithBlackBodies(processedImage(2), QPolygonF(QRectF(10, 10, 20, 20)), QPointF(10, 20));
    // Both images are ignored: no pixmap is shown, and the centroid (10, 20) does not place a
    // target.
    QVERIFY(shownPicture(label).isNull());
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(-1, -1));

    QSignalSpy targets(&label, &ThermogramViewerLabel::targetChanged);
    // A click on an inactive label with no picture emits nothing.
    QTest::mouseClick(label.windowHandle(), Qt::LeftButton, {}, inWindow(label, QPoint(20, 20)));
    QCOMPARE(targets.count(), 0);

    // Active again it takes images; going inactive drops the image, so the mouse is ignored again.
    label.setIsActive(true);
    QVERIFY(label.hasMouseTracking());
    label.receiveDisplayImageWithFaces(processedImage(2));
    QVERIFY(!shownPicture(label).isNull());
    label.setIsActive(false);
    QTest::mouseClick(label.windowHandle(), Qt::LeftButton, {}, inWindow(label, QPoint(20, 20)));
    QCOMPARE(targets.count(), 0);
}

void TestThermogramViewerLabel::multiplierChangeScalesTheTarget()
{
    ThermogramViewerLabel &label = *mLabel;
    // 320 x 248 at multiplier 4.
    label.receiveDisplayImageWithFaces(processedImage(4)); // 320 x 248
    QSignalSpy targets(&label, &ThermogramViewerLabel::targetChanged);
    // The arguments are the old and new multipliers; the target scales by new / old. With no
    // target at (-1, -1) nothing moves, but the stored multiplier becomes 2.
    label.receiveWindowMultiplierChanged(4, 2);
    QCOMPARE(targets.count(), 0); // no target: nothing moves
    QCOMPARE(label.windowMultiplier(), 2u);

    // (101, 51) x 2 / 4 gives (50, 25): integer division drops the halves of 50.5 and 25.5.
    label.setTarget(101, 51);
    targets.clear();
    label.receiveWindowMultiplierChanged(4, 2);
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(50, 25));
    QCOMPARE(targets.count(), 1);
    QCOMPARE(targets.at(0), QVariantList({50, 25}));

    // Enlarged, the target lands beyond the picture still shown, inside the one that comes
    // (560 x 434, turned 434 x 560).
    const std::pair<ThermogramRotation, QPoint> nearLongSide[] = {{ROTATION_0, QPoint(150, 51)},
                                                                  {ROTATION_90, QPoint(101, 150)}};
    // Each case brings the stored multiplier back to 2, then scales 2 to 7. The target (150, 51)
    // becomes (525, 178), outside the 160-wide picture still shown, and is not clamped to it.
    for (const auto &[rotation, target] : nearLongSide) {
        label.receiveNewOrientation(rotation);
        label.receiveDisplayImageWithFaces(processedImage(2)); // 160 x 124, turned 124 x 160
        label.receiveWindowMultiplierChanged(label.windowMultiplier(), 2);
        label.setTarget(target.x(), target.y());
        label.receiveWindowMultiplierChanged(2, 7);
        QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(target.x() * 7 / 2, target.y() * 7 / 2));
    }
}

void TestThermogramViewerLabel::mirrorAndRotationKeepTheCrossOnItsPoint()
{
    ThermogramViewerLabel &label = *mLabel;
    label.receiveDisplayImageWithFaces(processedImage(2)); // 160 wide
    QSignalSpy targets(&label, &ThermogramViewerLabel::targetChanged);

    // Flipping with no target leaves it unset.
    label.receiveFlip(true); // no target yet: stays unset
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(-1, -1));
    QVERIFY(label.isFlipped());

    label.setTarget(30, 40);
    label.receiveFlip(false);
    // On a 160-wide picture the flip maps x to 160 - 1 - 30 = 129.
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(129, 40));

    // A target dragged one past the right edge mirrors onto the left edge; it stays a target.
    label.setTarget(500, 40);
    QCOMPARE(label.targetX(), 160);
    label.receiveFlip(true);
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(0, 40));
    label.receiveFlip(false);
    // Flipping back gives 160 - 1 - 0 = 159, so the one-past-the-edge position is not restored.
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(159, 40));
    label.setTarget(129, 40);

    targets.clear();
    // A rotation keeps the target on the same display point (129, 40) but still emits
    // targetChanged once with it.
    label.receiveNewOrientation(ROTATION_90);
    QCOMPARE(label.rotation(), ROTATION_90);
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(129, 40));
    QCOMPARE(targets.count(), 1);
    QCOMPARE(targets.at(0), QVariantList({129, 40}));
}

// receiveReduceNETD centres the target on the label's own size even while inactive: 160 / 2 and
// 124 / 2 give (80, 62), and the size stays the same.
void TestThermogramViewerLabel::reduceNetdCentresTheTargetAlsoWhileInactive()
{
    ThermogramViewerLabel &label = *mLabel;
    label.setIsActive(false);
    label.resize(160, 124);
    QSignalSpy targets(&label, &ThermogramViewerLabel::targetChanged);
    label.receiveReduceNETD();
    QCOMPARE(QPoint(label.targetX(), label.targetY()), QPoint(80, 62));
    QCOMPARE(targets.count(), 1);
    QCOMPARE(label.size(), QSize(160, 124));
}

// QTEST_MAIN runs the slots in order, calling init before each test function; the moc include
// supplies this class's meta-object code.
QTEST_MAIN(TestThermogramViewerLabel)
#include "tst_thermogramviewerlabel.moc"
