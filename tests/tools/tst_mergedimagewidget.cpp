// The merged view and its image tiles: the row follows the kit panels' add, move and close
// signals, every tile shows its image at the announced size, turned and mirrored like the kit's
// display, and a resize announces the size again only after the debounce.

#include "displaymapping.h"
#include "logcapture.h"
#include "mergedimagewidget.h"
#include "panoramicimagelabel.h"
#include "processedresult.h"
#include "thermogramrotation.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTimerEvent>
#include <QtTest>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

enum Corner { TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT };

// A frame of four quadrants of different temperatures, in grey, so a corner of the picture tells
// which quadrant it shows.
ThermogramProcessorResult quadrantResult()
{
    ThermogramProcessorConfig config = displayTestConfig(1);
    config.colorPalette = ColorPalette::GRAYSCALE;
    config.autoscale = false;
    config.scaleMin = 20.0;
    config.scaleMax = 40.0;
    const Thermogram<ushort> frame = makeThermogram(80, 62, [](int c, int r) -> ushort {
        const bool left = c < 40;
        const bool top = r < 31;
        // 38, 33, 28 and 23 degrees Celsius.
        return top ? (left ? 3112 : 3062) : (left ? 3012 : 2962);
    });
    ThermogramProcessorResult result = processedResult(frame, config);
    result.rawData = QByteArray("raw payload of the frame");
    return result;
}

QRgb cornerOf(const QImage &image, Corner corner)
{
    const int x = (corner == TOP_LEFT || corner == BOTTOM_LEFT) ? 0 : image.width() - 1;
    const int y = (corner == TOP_LEFT || corner == TOP_RIGHT) ? 0 : image.height() - 1;
    return image.pixel(x, y);
}

QSize pictureSize(const QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).size();
}

QImage picture(const QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

void sendResize(QWidget &widget, const QSize &size)
{
    QResizeEvent event(size, widget.size());
    QCoreApplication::sendEvent(&widget, &event);
}

void sendTimer(QWidget &widget, int id)
{
    QTimerEvent event(id);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

Q_DECLARE_METATYPE(Corner)

class TestMergedImageWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        mResult = quadrantResult();
        QVERIFY(!mResult.image.isNull());
        QCOMPARE(mResult.image.size(), QSize(80, 62));
        // The four quadrants are told apart by their grey.
        QSet<QRgb> greys;
        for (Corner corner : {TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT})
            greys.insert(cornerOf(mResult.image, corner));
        QCOMPARE(greys.size(), 4);
    }

    void startsWithTheDefaultTile()
    {
        MergedImageWidget widget;
        QCOMPARE(widget.windowTitle(), QStringLiteral("Merged Display"));
        QVERIFY(!widget.testAttribute(Qt::WA_DeleteOnClose));
        PanoramicImageLabel *tile = widget.defaultImageLabel();
        QVERIFY(tile);
        QCOMPARE(tile->objectName(), QStringLiteral("label_Default"));
        QCOMPARE(widget.imageLabels(), QList<PanoramicImageLabel *>{tile});
        QCOMPARE(tile->text(), QStringLiteral("Default Image Label"));
        QCOMPARE(tile->getImageSize(), QSize(160, 120));
        tile->receiveNewResult(mResult);
        QCOMPARE(pictureSize(tile), QSize(160, 120));
    }

    // Adding left and right: the row's order, and every tile at 160 x 120 times the tile count.
    void addingGivesOrderAndSizes()
    {
        MergedImageWidget widget;
        QSignalSpy announced(&widget, &MergedImageWidget::newImageLabelSize);
        PanoramicImageLabel *first = widget.defaultImageLabel();
        auto *left = new PanoramicImageLabel;
        auto *right = new PanoramicImageLabel;
        QCOMPARE(left->getImageSize(), QSize(640, 480));

        widget.addImageLabelLeft(left);
        QCOMPARE(widget.imageLabels(), (QList<PanoramicImageLabel *>{left, first}));
        QCOMPARE(left->parentWidget(), &widget);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.last().at(0).toSize(), QSize(160, 120));
        QCOMPARE(announced.last().at(1).toInt(), 1);
        QCOMPARE(announced.last().at(2).toInt(), 2);
        for (PanoramicImageLabel *tile : widget.imageLabels()) {
            tile->receiveNewResult(mResult);
            QCOMPARE(pictureSize(tile), QSize(320, 240));
        }

        widget.addImageLabelRight(right);
        QCOMPARE(widget.imageLabels(), (QList<PanoramicImageLabel *>{left, first, right}));
        QCOMPARE(announced.count(), 2);
        for (PanoramicImageLabel *tile : widget.imageLabels()) {
            QCOMPARE(tile->getImageSize(), QSize(480, 360));
            // The image already shown follows the new size at once.
            if (tile != right)
                QCOMPARE(pictureSize(tile), QSize(480, 360));
            tile->receiveNewResult(mResult);
            QCOMPARE(pictureSize(tile), QSize(480, 360));
        }
        QCOMPARE(widget.defaultImageLabel(), first);
    }

    // Tiles move with their panel's move signals; a move past an end leaves the row as it is.
    void movingFollowsThePanelSignals()
    {
        MergedImageWidget widget;
        PanoramicImageLabel *a = widget.defaultImageLabel();
        auto *b = new PanoramicImageLabel;
        auto *c = new PanoramicImageLabel;
        widget.addImageLabelRight(b);
        widget.addImageLabelRight(c);
        using Row = QList<PanoramicImageLabel *>;
        QCOMPARE(widget.imageLabels(), (Row{a, b, c}));

        emit c->movingLeft();
        QCOMPARE(widget.imageLabels(), (Row{a, c, b}));
        emit a->movingRight();
        QCOMPARE(widget.imageLabels(), (Row{c, a, b}));
        emit c->movingLeft();
        QCOMPARE(widget.imageLabels(), (Row{c, a, b}));
        emit b->movingRight();
        QCOMPARE(widget.imageLabels(), (Row{c, a, b}));
        emit b->movingLeft();
        QCOMPARE(widget.imageLabels(), (Row{c, b, a}));
        emit c->movingRight();
        QCOMPARE(widget.imageLabels(), (Row{b, c, a}));
    }

    // A closing panel takes its tile out once; the default tile moves on to the first one left.
    void removingFollowsThePanelSignal()
    {
        MergedImageWidget widget;
        QSignalSpy announced(&widget, &MergedImageWidget::newImageLabelSize);
        QPointer<PanoramicImageLabel> a = widget.defaultImageLabel();
        QPointer<PanoramicImageLabel> b = new PanoramicImageLabel;
        QPointer<PanoramicImageLabel> c = new PanoramicImageLabel;
        widget.addImageLabelRight(b);
        widget.addImageLabelRight(c);
        const int announcements = announced.count();

        emit a->closing();
        using Row = QList<PanoramicImageLabel *>;
        QCOMPARE(widget.imageLabels(), (Row{b, c}));
        QCOMPARE(widget.defaultImageLabel(), b.data());
        // A second close signal before the deletion is handled changes nothing.
        emit a->closing();
        QCOMPARE(widget.imageLabels(), (Row{b, c}));
        QCOMPARE(widget.defaultImageLabel(), b.data());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(a.isNull());
        QCOMPARE(announced.count(), announcements);

        emit c->closing();
        QCOMPARE(widget.imageLabels(), (Row{b}));
        QCOMPARE(widget.defaultImageLabel(), b.data());
        emit b->closing();
        QVERIFY(widget.imageLabels().isEmpty());
        QVERIFY(!widget.defaultImageLabel());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(b.isNull());
        QVERIFY(c.isNull());
        QCOMPARE(announced.count(), announcements);
    }

    // The default tile keeps its 400 x 310 whatever size is announced, and draws its image centred.
    void defaultTileKeepsItsMinimum()
    {
        MergedImageWidget widget;
        PanoramicImageLabel *tile = widget.defaultImageLabel();
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        tile->receiveNewResult(mResult);
        QVERIFY(tile->width() >= 400);
        QVERIFY(tile->height() >= 310);
        QCOMPARE(pictureSize(tile), QSize(160, 120));

        tile->receiveNewSize(QSize(10, 10), 1, 1);
        QCOMPARE(tile->getImageSize(), QSize(10, 10));
        QVERIFY(tile->width() >= 400);
        QVERIFY(tile->height() >= 310);
        tile->receiveNewSize(QSize(160, 120), 1, 1);

        // The picture sits in the middle: the tile's centre shows the image, its corner the
        // background.
        QCoreApplication::processEvents();
        const QImage shown = tile->grab().toImage();
        const QPoint centre(shown.width() / 2, shown.height() / 2);
        const QPoint imageOrigin(centre.x() - 80, centre.y() - 60);
        QCOMPARE(shown.pixel(imageOrigin + QPoint(2, 2)), cornerOf(mResult.image, TOP_LEFT));
        QCOMPARE(shown.pixel(imageOrigin + QPoint(157, 117)), cornerOf(mResult.image, BOTTOM_RIGHT));
        QVERIFY(shown.pixel(1, 1) != cornerOf(mResult.image, TOP_LEFT));
        widget.close();
        QVERIFY(widget.defaultImageLabel());
    }

    void resizeRestartsTheTimerOnlyWithinBounds_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("960x744") << QSize(960, 744) << true;
        QTest::newRow("500x400") << QSize(500, 400) << true;
        QTest::newRow("961x700") << QSize(961, 700) << false;
        QTest::newRow("900x745") << QSize(900, 745) << false;
        QTest::newRow("1920x1080") << QSize(1920, 1080) << false;
    }

    void resizeRestartsTheTimerOnlyWithinBounds()
    {
        QFETCH(QSize, size);
        QFETCH(bool, restarts);
        MergedImageWidget widget;
        LogCapture log;
        sendResize(widget, QSize(600, 400));
        const int pending = widget.resizeTimerId();
        QVERIFY(pending != 0);
        QCOMPARE(log.count(QStringLiteral("timer2")), 1);

        sendResize(widget, size);
        QCOMPARE(log.count(QStringLiteral("timer2")), restarts ? 2 : 1);
        QVERIFY(widget.resizeTimerId() != 0);
        if (!restarts)
            QCOMPARE(widget.resizeTimerId(), pending);
        else
            QVERIFY(log.contains(QStringLiteral("timer2 %1").arg(pending)));
    }

    // Several resizes lead to one announcement, when the last timer fires; a timer stopped by a
    // later resize announces nothing.
    void severalResizesAnnounceOnce()
    {
        MergedImageWidget widget;
        widget.addImageLabelRight(new PanoramicImageLabel);
        QSignalSpy announced(&widget, &MergedImageWidget::newImageLabelSize);
        sendResize(widget, QSize(500, 400));
        const int first = widget.resizeTimerId();
        sendResize(widget, QSize(600, 450));
        sendResize(widget, QSize(700, 500));
        const int last = widget.resizeTimerId();
        QVERIFY(last != 0);
        if (first != last) {
            sendTimer(widget, first);
            QCOMPARE(announced.count(), 0);
        }
        QCOMPARE(announced.count(), 0);

        sendTimer(widget, last);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.at(0).at(0).toSize(), QSize(160, 120));
        QCOMPARE(announced.at(0).at(2).toInt(), 2);
        QCOMPARE(widget.resizeTimerId(), 0);
        sendTimer(widget, last);
        QCOMPARE(announced.count(), 1);
    }

    void turnedAndMirroredPicture_data()
    {
        QTest::addColumn<ThermogramRotation>("rotation");
        QTest::addColumn<bool>("flip");
        QTest::addColumn<QSize>("size");
        // The quadrant shown in the picture's top-left, top-right, bottom-left and bottom-right corner.
        QTest::addColumn<QList<Corner>>("corners");
        using C = QList<Corner>;
        QTest::newRow("0") << ROTATION_0 << false << QSize(160, 120) << C{TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT};
        QTest::newRow("90") << ROTATION_90 << false << QSize(120, 160) << C{BOTTOM_LEFT, TOP_LEFT, BOTTOM_RIGHT, TOP_RIGHT};
        QTest::newRow("180") << ROTATION_180 << false << QSize(160, 120) << C{BOTTOM_RIGHT, BOTTOM_LEFT, TOP_RIGHT, TOP_LEFT};
        QTest::newRow("270") << ROTATION_270 << false << QSize(120, 160) << C{TOP_RIGHT, BOTTOM_RIGHT, TOP_LEFT, BOTTOM_LEFT};
        QTest::newRow("0 mirrored") << ROTATION_0 << true << QSize(160, 120) << C{TOP_RIGHT, TOP_LEFT, BOTTOM_RIGHT, BOTTOM_LEFT};
        QTest::newRow("90 mirrored") << ROTATION_90 << true << QSize(120, 160) << C{TOP_LEFT, BOTTOM_LEFT, TOP_RIGHT, BOTTOM_RIGHT};
        QTest::newRow("180 mirrored") << ROTATION_180 << true << QSize(160, 120) << C{BOTTOM_LEFT, BOTTOM_RIGHT, TOP_LEFT, TOP_RIGHT};
        QTest::newRow("270 mirrored") << ROTATION_270 << true << QSize(120, 160) << C{BOTTOM_RIGHT, TOP_RIGHT, BOTTOM_LEFT, TOP_LEFT};
    }

    // Rotation and mirror wait for the next result; the picture is turned first, then mirrored.
    void turnedAndMirroredPicture()
    {
        QFETCH(ThermogramRotation, rotation);
        QFETCH(bool, flip);
        QFETCH(QSize, size);
        QFETCH(QList<Corner>, corners);
        MergedImageWidget widget;
        PanoramicImageLabel *tile = widget.defaultImageLabel();
        tile->receiveNewResult(mResult);
        tile->receiveNewOrientation(rotation);
        tile->receiveFlip(flip);
        QCOMPARE(pictureSize(tile), QSize(160, 120));
        QCOMPARE(tile->getRotation(), rotation);
        QCOMPARE(tile->getFlip(), flip);

        tile->receiveNewResult(mResult);
        QCOMPARE(pictureSize(tile), size);
        QCOMPARE(tile->getImage().size(), size);
        const QImage shown = picture(tile);
        const QList<Corner> places{TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT};
        for (int i = 0; i < places.size(); ++i)
            QCOMPARE(cornerOf(shown, places.at(i)), cornerOf(mResult.image, corners.at(i)));
    }

    void pictureIsTheScaledTurnedImage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<ThermogramRotation>("rotation");
        QTest::addColumn<bool>("flip");
        // Smaller, larger, not a whole factor either way, the image's own size.
        const QSize sizes[] = {{160, 120}, {640, 480}, {57, 43}, {320, 248}, {240, 186}};
        for (const QSize &size : sizes)
            for (const ThermogramRotation rotation : {ROTATION_0, ROTATION_90, ROTATION_270})
                for (bool flip : {false, true})
                    QTest::addRow("%dx%d r%d%s", size.width(), size.height(), int(rotation) * 90, flip ? " mirrored" : "")
                        << size << rotation << flip;
    }

    // Pixel for pixel the image as QImage::scaled makes it, turned and mirrored; also after the
    // image's size changes.
    void pictureIsTheScaledTurnedImage()
    {
        QFETCH(QSize, size);
        QFETCH(ThermogramRotation, rotation);
        QFETCH(bool, flip);
        PanoramicImageLabel tile;
        tile.receiveNewSize(size, 1, 1);
        tile.receiveNewOrientation(rotation);
        tile.receiveFlip(flip);
        // Neighbouring pixels differ, so a pixel picked from the wrong place shows.
        const Thermogram<ushort> frame =
            makeThermogram(80, 62, [](int c, int r) { return ushort(2900 + 3 * c + 7 * r + (c * r) % 11); });
        const ThermogramProcessorResult small = processedResult(frame, displayTestConfig(1));
        const ThermogramProcessorResult larger = processedResult(frame, displayTestConfig(2));
        for (const ThermogramProcessorResult *result : {&small, &larger, &small}) {
            tile.receiveNewResult(*result);
            const QImage expected = DisplayMapping::turnAndMirror(
                result->image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation), rotation, flip);
            QCOMPARE(picture(&tile).convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
        }
    }

    // The tile keeps the last result's payload and temperatures for the calibration run, and the
    // state only as a record.
    void keepsTheLastFrame()
    {
        PanoramicImageLabel tile;
        QVERIFY(tile.getRawData().isEmpty());
        QVERIFY(tile.getThermogram().isEmpty());
        tile.receiveNewTembraEvkState(GETTING_CONTINUOUS);
        QCOMPARE(tile.getState(), GETTING_CONTINUOUS);
        tile.receiveNewResult(mResult);
        QCOMPARE(tile.getRawData(), mResult.rawData);
        QCOMPARE(tile.getThermogram().width, 80u);
        QCOMPARE(tile.getThermogram().height, 62u);
        QVERIFY(tile.getThermogram().data == mResult.thermogram.data);
        QVERIFY(tile.getThermogram().header == mResult.thermogram.header);
        // Whatever the state says, the result is shown.
        tile.receiveNewTembraEvkState(DISCONNECTED);
        ThermogramProcessorResult next = mResult;
        next.rawData = QByteArray("next");
        tile.receiveNewResult(next);
        QCOMPARE(tile.getRawData(), QByteArray("next"));
    }

    // A tile that hears no size announcement, like a calibration view in its fixed frame, fills
    // its frame instead of showing the image at the toolkit's default child size.
    void unannouncedTileFillsItsFrame()
    {
        QWidget frame;
        auto *tile = new PanoramicImageLabel(&frame);
        QCOMPARE(tile->size(), QSize(100, 30));
        tile->setMinimumSize(QSize(320, 248));
        tile->setMaximumSize(QSize(320, 248));
        tile->receiveNewResult(mResult);
        QCOMPARE(pictureSize(tile), QSize(320, 248));
        QCOMPARE(tile->getImageSize(), QSize(320, 248));
        const QImage shown = picture(tile);
        QCOMPARE(cornerOf(shown, TOP_LEFT), cornerOf(mResult.image, TOP_LEFT));
        QCOMPARE(cornerOf(shown, BOTTOM_RIGHT), cornerOf(mResult.image, BOTTOM_RIGHT));
    }

private:
    ThermogramProcessorResult mResult;
};

QTEST_MAIN(TestMergedImageWidget)
#include "tst_mergedimagewidget.moc"
