#include "displaymapping.h"
#include "framegeometry.h"
#include "metatypes.h"
#include "paintcount.h"
#include "processedresult.h"
#include "tembraenums.h"
#include "thermogramrotation.h"
#include "thermogramviewerlabel.h"
#include "thermogramviewerwidget.h"

#include <QBackingStore>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QRegion>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using namespace libtembraqt5;
using tembratest::displayTestConfig;
using tembratest::makeThermogram;
using tembratest::PaintCount;
using tembratest::processedResult;

namespace {

const std::vector<ushort> kHeader = {7, 33000, 30315};

// Every pixel differs from its neighbours, so a mean tells which pixels it took.
ushort gradient(int c, int r)
{
    return ushort(2800 + c + 50 * r);
}

ThermogramProcessorResult gradientResult(unsigned int m, int width = 80, int height = 62,
                                         TemperatureUnit unit = TemperatureUnit::DEGREE_C)
{
    return processedResult(makeThermogram(width, height, gradient, kHeader), displayTestConfig(m, unit));
}

// The mean of the 3 x 3 neighbourhood with the centre's row or column standing in past the edge.
float expectedMean(const Thermogram<float> &t, int c, int r)
{
    const int w = int(t.width);
    const int h = int(t.height);
    float sum = 0.0f;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            const int cc = (c + dc < 0 || c + dc >= w) ? c : c + dc;
            const int rr = (r + dr < 0 || r + dr >= h) ? r : r + dr;
            sum += t.data[size_t(rr * w + cc)];
        }
    return sum / 9.0f;
}

QString text(const ThermogramViewerWidget &widget, const char *name)
{
    const auto *label = widget.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

QString title(const ThermogramViewerWidget &widget, const char *name)
{
    const auto *box = widget.findChild<QGroupBox *>(QString::fromLatin1(name));
    return box ? box->title() : QString();
}

QPoint inWindow(const QWidget &widget, const QPoint &p)
{
    return widget.mapTo(widget.window(), p);
}

} // namespace

class TestThermogramViewerWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formStartsAsDesigned();
    void clickShowsTheTemperatureUnderTheTarget_data();
    void clickShowsTheTemperatureUnderTheTarget();
    void quarterTurnTopLeftIsTheBottomLeftPixel();
    void edgeNeighboursCountTwice();
    void releaseSendsThePixelUnderTheReleasePoint();
    void dieAndSupplyTexts_data();
    void dieAndSupplyTexts();
    void deadPixelTexts_data();
    void deadPixelTexts();
    void noTargetAsksForAClick();
    void targetWithoutAFrameShowsNotAvailable();
    void inactiveWidgetIgnoresResultsAndMouse();
    void disconnectionClearsTheDisplay();
    void newPictureRepaintsTheLabelAlone_data();
    void newPictureRepaintsTheLabelAlone();
    void anotherKitsGeometryDoesNotMoveTheTarget();
    void testModeShowsTheOutlineAndKeepsClicksAway();
    void targetReadingOfAResultIsWhatItShows_data();
    void targetReadingOfAResultIsWhatItShows();
    void multiplierFollowsTheSize_data();
    void multiplierFollowsTheSize();
    void enlargingKeepsTheTargetOnItsPixel();
    void thermogramSizeChangeResetsTheTarget();
    void announcedMultiplierWithinTheRoom_data();
    void announcedMultiplierWithinTheRoom();
    void turningKeepsThePictureWhole();
    void firstFrameOfAnotherSizeCorrectsTheChoice_data();
    void firstFrameOfAnotherSizeCorrectsTheChoice();
    void outlineBoxTakesItsRoom();
    void sseBoxesCarryTheSettings();

private:
    void connectKit();
    void showResult(const ThermogramProcessorResult &result);
    void turnTo(ThermogramRotation rotation);
    void displayAsInThePanel();
    void roomForPictureHeight(int height);
    void layOut();
    bool pictureIsWhole();
    int largestWholeMultiplier(int width, int height);
    ThermogramViewerLabel &label() { return *mWidget->imageLabel(); }

    // The display sits in a plain window, as in the kit panel, so only the test sizes it.
    std::unique_ptr<QWidget> mWindow;
    ThermogramViewerWidget *mWidget = nullptr;
};

void TestThermogramViewerWidget::initTestCase()
{
    registerTembraMetaTypes();
}

void TestThermogramViewerWidget::init()
{
    setFrameGeometry(FrameGeometry());
    mWindow = std::make_unique<QWidget>();
    mWindow->resize(1200, 1200);
    mWidget = new ThermogramViewerWidget(mWindow.get());
    // Room for the largest picture the tests show, with the info boxes below it.
    mWidget->resize(700, 800);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
}

void TestThermogramViewerWidget::cleanup()
{
    mWindow.reset();
    mWidget = nullptr;
    setFrameGeometry(FrameGeometry());
}

void TestThermogramViewerWidget::connectKit()
{
    mWidget->receiveNewTembraEvkState(CONNECTED_IDLE);
}

void TestThermogramViewerWidget::showResult(const ThermogramProcessorResult &result)
{
    QVERIFY(!result.image.isNull());
    mWidget->receiveNewResult(result);
    QVERIFY(pictureIsWhole());
}

// The kit panel's rotation reaches the label and then the display.
void TestThermogramViewerWidget::turnTo(ThermogramRotation rotation)
{
    label().receiveNewOrientation(rotation);
    mWidget->receiveNewOrientation(rotation);
}

// The kit panel's form gives the display a minimum width of its own and no minimum height.
void TestThermogramViewerWidget::displayAsInThePanel()
{
    mWidget->setMinimumSize(406, 0);
}

// A display as in the panel, 406 wide, with room for a picture of this height under its title.
void TestThermogramViewerWidget::roomForPictureHeight(int height)
{
    displayAsInThePanel();
    // Its minimum holds a picture 160 high.
    mWidget->resize(406, mWidget->minimumSizeHint().height() - 160 + height);
}

// Lays the form out now, inner layout first, so that the picture is where a click lands.
void TestThermogramViewerWidget::layOut()
{
    mWidget->findChild<QGroupBox *>("groupBox_Image")->layout()->activate();
    mWidget->layout()->activate();
}

// The label is as large as its picture, inside the image box's frame and title, and nothing of
// it is cut off by the display or the window; the boxes under it are not squeezed for it.
bool TestThermogramViewerWidget::pictureIsWhole()
{
    layOut();
    const auto *imageBox = mWidget->findChild<QGroupBox *>("groupBox_Image");
    for (const char *name : {"groupBox_ImageInfoAtTarget", "groupBox_BasicDieInfo"}) {
        const auto *box = mWidget->findChild<QGroupBox *>(QLatin1String(name));
        if (box->height() < box->minimumSizeHint().height() || !mWidget->rect().contains(box->geometry()))
            return false;
    }
    return label().size() == label().pixmap(Qt::ReturnByValue).size()
           && imageBox->contentsRect().contains(label().geometry())
           && label().visibleRegion() == QRegion(label().rect());
}

// Found by showing ever larger pictures of a frame of that size, turned as the label is.
int TestThermogramViewerWidget::largestWholeMultiplier(int width, int height)
{
    int largest = 0;
    for (unsigned int m = 1; m <= 16; ++m) {
        mWidget->receiveNewResult(gradientResult(m, width, height));
        if (pictureIsWhole())
            largest = int(m);
    }
    return largest;
}

void TestThermogramViewerWidget::formStartsAsDesigned()
{
    const ThermogramViewerWidget &w = *mWidget;
    QCOMPARE(text(w, "label_ImageInfo"), QStringLiteral("N/A"));
    QCOMPARE(text(w, "label_VDD"), QStringLiteral(" VDD:"));
    QCOMPARE(text(w, "label_DieTemp"), QStringLiteral("|  Die Temp:"));
    QCOMPARE(title(w, "groupBox_Image"), QStringLiteral("Thermal Image"));
    QCOMPARE(title(w, "groupBox_ImageInfoAtTarget"), QStringLiteral("Temperature at Pixel (X, Y)"));
    QCOMPARE(w.findChild<QLabel *>("label_ImageInfo")->font().pointSize(), 14);
    QCOMPARE(w.findChild<QLabel *>("label_DieTempInfo")->font().pointSize(), 9);
    QVERIFY(w.findChild<QGroupBox *>("groupBox_SceneAvgTemp")->isHidden());
    QVERIFY(w.findChild<QCheckBox *>("checkBox_EnableSSE")->isHidden());
    QVERIFY(w.findChild<QCheckBox *>("checkBox_EnableSSE")->isChecked());
    QVERIFY(w.findChild<QCheckBox *>("checkBox_WithWindow")->isHidden());
    QCOMPARE(w.minimumHeight(), 440);
    QCOMPARE(mWidget->imageLabel(), w.findChild<ThermogramViewerLabel *>("label_Image"));
    QVERIFY(!label().isActive());
}

void TestThermogramViewerWidget::clickShowsTheTemperatureUnderTheTarget_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QPoint>("click");
    for (int rotation = ROTATION_0; rotation <= ROTATION_270; ++rotation)
        for (bool mirror : {false, true})
            for (const QPoint &click : {QPoint(0, 0), QPoint(123, 123), QPoint(57, 33)})
                QTest::addRow("%d degrees%s at (%d, %d)", rotation * 90, mirror ? " mirrored" : "", click.x(),
                              click.y())
                    << rotation << mirror << click;
}

void TestThermogramViewerWidget::clickShowsTheTemperatureUnderTheTarget()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    QFETCH(QPoint, click);
    const auto turn = ThermogramRotation(rotation);
    connectKit();
    turnTo(turn);
    label().receiveFlip(mirror);
    const ThermogramProcessorResult result = gradientResult(2);
    showResult(result);

    QSignalSpy pixels(mWidget, &ThermogramViewerWidget::targetPixelChanged);
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), click));
    QCOMPARE(QPoint(label().targetX(), label().targetY()), click);

    const QPoint pixel = DisplayMapping::sensorPixelAt(click, turn, mirror, 2, 80, 62);
    QCOMPARE(QPoint(int(mWidget->mTargetPixelX), int(mWidget->mTargetPixelY)), pixel);
    const float mean = expectedMean(result.thermogram, pixel.x(), pixel.y());
    QCOMPARE(mWidget->mTargetTemperature, mean);
    QCOMPARE(text(*mWidget, "label_ImageInfo"), QString::number(double(mean), 'f', 1) + QStringLiteral("°C"));
    QCOMPARE(title(*mWidget, "groupBox_ImageInfoAtTarget"),
             QStringLiteral("Temperature at Target (%1,%2)").arg(pixel.x()).arg(pixel.y()));
    QCOMPARE(pixels.count(), 1);
    QCOMPARE(pixels.at(0), QVariantList({uint(pixel.x()), uint(pixel.y())}));
}

void TestThermogramViewerWidget::quarterTurnTopLeftIsTheBottomLeftPixel()
{
    connectKit();
    turnTo(ROTATION_90);
    showResult(gradientResult(4));
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(0, 0)));
    QCOMPARE(title(*mWidget, "groupBox_ImageInfoAtTarget"), QStringLiteral("Temperature at Target (0,61)"));
    label().receiveFlip(true); // the cross moves to the other side: width - 1
    showResult(gradientResult(4));
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(0, 0)));
    QCOMPARE(title(*mWidget, "groupBox_ImageInfoAtTarget"), QStringLiteral("Temperature at Target (0,0)"));
}

// Top-left pixel: (0, 0) four times, (1, 0) and (0, 1) twice, (1, 1) once, divided by 9.
void TestThermogramViewerWidget::edgeNeighboursCountTwice()
{
    connectKit();
    const auto thermogram = makeThermogram(80, 62, [](int c, int r) {
        if (c == 0 && r == 0) return ushort(3000);
        if (c == 1 && r == 0) return ushort(3090);
        if (c == 0 && r == 1) return ushort(3009);
        if (c == 1 && r == 1) return ushort(3900);
        return ushort(1000);
    }, kHeader);
    showResult(processedResult(thermogram, displayTestConfig(2, TemperatureUnit::DECI_KELVIN)));
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(1, 1)));
    QCOMPARE(mWidget->mTargetTemperature, 3122.0f); // (4 * 3000 + 2 * 3090 + 2 * 3009 + 3900) / 9
    QCOMPARE(text(*mWidget, "label_ImageInfo"), QStringLiteral("3122.0dK"));
}

void TestThermogramViewerWidget::releaseSendsThePixelUnderTheReleasePoint()
{
    connectKit();
    showResult(gradientResult(2));
    QSignalSpy pixels(mWidget, &ThermogramViewerWidget::targetPixelChanged);
    QWindow *window = mWindow->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(label(), QPoint(10, 10)));
    QTest::mouseMove(window, inWindow(label(), QPoint(40, 30)));
    QCOMPARE(title(*mWidget, "groupBox_ImageInfoAtTarget"), QStringLiteral("Temperature at Target (20,15)"));
    QTest::mouseMove(window, inWindow(label(), QPoint(101, 77)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(label(), QPoint(101, 77)));
    QCOMPARE(pixels.count(), 1);
    QCOMPARE(pixels.at(0), QVariantList({50u, 38u}));
}

void TestThermogramViewerWidget::dieAndSupplyTexts_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("die");
    QTest::newRow("kelvin") << int(TemperatureUnit::KELVIN) << QStringLiteral("303.1K");
    QTest::newRow("celsius") << int(TemperatureUnit::DEGREE_C) << QStringLiteral("30.0°C");
    QTest::newRow("fahrenheit") << int(TemperatureUnit::DEGREE_F) << QStringLiteral("86.0°F");
    QTest::newRow("deci-kelvin") << int(TemperatureUnit::DECI_KELVIN) << QStringLiteral("3031.5dK");
}

void TestThermogramViewerWidget::dieAndSupplyTexts()
{
    QFETCH(int, unit);
    QFETCH(QString, die);
    connectKit();
    showResult(gradientResult(2, 80, 62, TemperatureUnit(unit)));
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(20, 20)));
    QCOMPARE(text(*mWidget, "label_DieTempInfo"), die);
    QCOMPARE(text(*mWidget, "label_VDDInfo"), QStringLiteral("3.30V"));
    QVERIFY(text(*mWidget, "label_ImageInfo").endsWith(QString::fromUtf8(temperatureUnitSymbol(TemperatureUnit(unit)))));
}

void TestThermogramViewerWidget::deadPixelTexts_data()
{
    QTest::addColumn<QVector<QPoint>>("cold");
    QTest::addColumn<QVector<QPoint>>("hot");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QVector<QPoint>() << QVector<QPoint>() << QStringLiteral("No DeadPixel");
    // The search lists cold pixels first, then hot ones, each row by row.
    QTest::newRow("three") << QVector<QPoint>{{4, 7}} << QVector<QPoint>{{10, 2}, {79, 61}}
                           << QStringLiteral("3 DeadPixels: (4, 7) (10, 2) (79, 61) ");
    QTest::newRow("four") << QVector<QPoint>{{4, 7}, {5, 7}} << QVector<QPoint>{{10, 2}, {79, 61}}
                          << QStringLiteral("4 DeadPixels: (4, 7) (5, 7) (10, 2) (79, 61) ");
    QTest::newRow("five") << QVector<QPoint>{{4, 7}, {5, 7}} << QVector<QPoint>{{0, 0}, {10, 2}, {79, 61}}
                          << QStringLiteral("5 DeadPixels");
    QTest::newRow("six") << QVector<QPoint>{{4, 7}, {5, 7}, {6, 7}} << QVector<QPoint>{{10, 2}, {79, 61}, {0, 0}}
                         << QStringLiteral("6 DeadPixels");
}

void TestThermogramViewerWidget::deadPixelTexts()
{
    QFETCH(QVector<QPoint>, cold);
    QFETCH(QVector<QPoint>, hot);
    QFETCH(QString, expected);
    connectKit();
    const auto thermogram = makeThermogram(80, 62, [&](int c, int r) {
        if (cold.contains(QPoint(c, r))) return ushort(100);
        if (hot.contains(QPoint(c, r))) return ushort(6000);
        return ushort(3000);
    }, kHeader);
    ThermogramProcessorConfig config = displayTestConfig(2);
    config.deadPixelMode = true;
    const ThermogramProcessorResult result = processedResult(thermogram, config);
    QCOMPARE(result.deadPixelCount, cold.size() + hot.size());
    showResult(result);
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(30, 30)));
    QCOMPARE(text(*mWidget, "label_ImageInfo"), expected);
}

void TestThermogramViewerWidget::noTargetAsksForAClick()
{
    connectKit();
    QWindow *window = mWindow->windowHandle();
    showResult(gradientResult(2));
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(label(), QPoint(30, 30)));
    QCOMPARE(text(*mWidget, "label_DieTempInfo"), QStringLiteral("30.0°C"));
    QTest::mouseClick(window, Qt::RightButton, {}, inWindow(label(), QPoint(30, 30)));

    // A later frame in dead-pixel mode with another die temperature: still asks for a click,
    // and the die information stays as it was.
    ThermogramProcessorConfig config = displayTestConfig(2);
    config.deadPixelMode = true;
    showResult(processedResult(makeThermogram(80, 62, gradient, {7, 31000, 31315}), config));
    QCOMPARE(text(*mWidget, "label_ImageInfo"), QStringLiteral("Left-click to display pixel values."));
    QCOMPARE(title(*mWidget, "groupBox_ImageInfoAtTarget"), QStringLiteral("Temperature at Target (X, Y)"));
    QCOMPARE(text(*mWidget, "label_DieTempInfo"), QStringLiteral("30.0°C"));
    QCOMPARE(text(*mWidget, "label_VDDInfo"), QStringLiteral("3.30V"));
}

void TestThermogramViewerWidget::targetWithoutAFrameShowsNotAvailable()
{
    connectKit();
    // The kit panel resets the target to (0, 0) before any frame has arrived.
    mWidget->receiveUpdateThermogramSize(false);
    QCOMPARE(QPoint(label().targetX(), label().targetY()), QPoint(0, 0));
    QCOMPARE(text(*mWidget, "label_ImageInfo"), QStringLiteral("N/A"));
    QCOMPARE(text(*mWidget, "label_DieTempInfo"), QStringLiteral("N/A"));
    QCOMPARE(text(*mWidget, "label_VDDInfo"), QStringLiteral("N/A"));

    // After a disconnection the kept frame is gone again.
    showResult(gradientResult(2));
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(30, 30)));
    QVERIFY(text(*mWidget, "label_ImageInfo").endsWith(QStringLiteral("°C")));
    mWidget->receiveNewTembraEvkState(DISCONNECTED);
    connectKit();
    label().receiveReduceNETD();
    QCOMPARE(text(*mWidget, "label_ImageInfo"), QStringLiteral("N/A"));
    QCOMPARE(text(*mWidget, "label_DieTempInfo"), QStringLiteral("N/A"));
}

void TestThermogramViewerWidget::inactiveWidgetIgnoresResultsAndMouse()
{
    QSignalSpy pixels(mWidget, &ThermogramViewerWidget::targetPixelChanged);
    mWidget->receiveNewResult(gradientResult(2));
    QVERIFY(label().pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(text(*mWidget, "label_ImageInfo"), QStringLiteral("N/A"));
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(5, 5)));
    QCOMPARE(pixels.count(), 0);
    QCOMPARE(QPoint(label().targetX(), label().targetY()), QPoint(-1, -1));

    // The capture states change nothing; only the connected state switches the display on.
    mWidget->receiveNewTembraEvkState(GETTING_CONTINUOUS);
    mWidget->receiveNewResult(gradientResult(2));
    QVERIFY(label().pixmap(Qt::ReturnByValue).isNull());
    connectKit();
    showResult(gradientResult(2));
    QCOMPARE(label().pixmap(Qt::ReturnByValue).size(), QSize(160, 124));
}

void TestThermogramViewerWidget::disconnectionClearsTheDisplay()
{
    connectKit();
    showResult(gradientResult(2));
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(30, 30)));
    mWidget->receiveNewTembraEvkState(DISCONNECTED);
    QVERIFY(!label().isActive());
    QVERIFY(label().pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(label().text().isEmpty());
    QCOMPARE(text(*mWidget, "label_ImageInfo"), QStringLiteral("Tembra not connected."));
    QCOMPARE(text(*mWidget, "label_VDDInfo"), QStringLiteral("N/A"));
    QCOMPARE(text(*mWidget, "label_DieTempInfo"), QStringLiteral("N/A"));
    QCOMPARE(text(*mWidget, "label_SceneAvgTemp"), QStringLiteral("N/A"));
    QCOMPARE(text(*mWidget, "label_SceneMinTemp"), QStringLiteral("Min: N/A"));
    QCOMPARE(text(*mWidget, "label_SceneMaxTemp"), QStringLiteral("Max: N/A"));
    QCOMPARE(text(*mWidget, "label_ContourPixelCount"), QStringLiteral("Pixel Count: N/A"));
}

void TestThermogramViewerWidget::newPictureRepaintsTheLabelAlone_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    QTest::newRow("upright") << int(ROTATION_0) << false;
    QTest::newRow("quarter turn mirrored") << int(ROTATION_90) << true;
}

// The picture covers its label, so the window need not paint what lies under it for every new
// picture; once the label shows none, what lies under it shows again.
void TestThermogramViewerWidget::newPictureRepaintsTheLabelAlone()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    connectKit();
    label().receiveNewOrientation(ThermogramRotation(rotation));
    label().receiveFlip(mirror);
    const ThermogramProcessorResult result = gradientResult(3);
    showResult(result);
    QCoreApplication::sendPostedEvents(); // laid out and painted
    auto *imageBox = mWidget->findChild<QGroupBox *>("groupBox_Image");
    PaintCount labelPaints(&label());
    PaintCount boxPaints(imageBox);
    PaintCount windowPaints(mWindow.get());
    mWidget->receiveNewResult(result); // the texts stay as they are
    QCoreApplication::sendPostedEvents();
    QCOMPARE(labelPaints.count, 1);
    QCOMPARE(boxPaints.count, 0);
    QCOMPARE(windowPaints.count, 0);

    const QImage picture = label().pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(label().mapTo(mWindow.get(), QPoint(0, 0)), label().size());
    // What the window painted there and sent to the screen, from its backing store: a grab of
    // the screen would show the window of any other program that covers this one, as the other
    // tests do on a shared X server without a window manager.
    const auto shownThere = [&] {
        QPaintDevice *stored = mWindow->backingStore()->paintDevice();
        if (stored == nullptr)
            return QImage();
        const QImage image = stored->devType() == QInternal::Image ? *static_cast<const QImage *>(stored)
                                                                   : static_cast<const QPixmap *>(stored)->toImage();
        return image.copy(area).convertToFormat(QImage::Format_RGB32);
    };
    QCOMPARE(shownThere(), picture);
    mWidget->receiveNewTembraEvkState(DISCONNECTED);
    QCoreApplication::sendPostedEvents();
    const QImage shown = shownThere();
    int same = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            same += shown.pixel(x, y) == picture.pixel(x, y);
    QVERIFY2(same == 0, qPrintable(QStringLiteral("%1 picture pixels left").arg(same)));
}

// Two kits: the program-wide geometry follows the other kit's 160 x 120 frames, this display
// shows a 50 x 50 kit.
void TestThermogramViewerWidget::anotherKitsGeometryDoesNotMoveTheTarget()
{
    connectKit();
    FrameGeometry other;
    other.THERMOGRAM_COLS = 160;
    other.THERMOGRAM_ROWS = 120;
    setFrameGeometry(other);
    turnTo(ROTATION_180);
    const ThermogramProcessorResult result = gradientResult(3, 50, 50);
    showResult(result);
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(1, 1)));
    QCOMPARE(title(*mWidget, "groupBox_ImageInfoAtTarget"), QStringLiteral("Temperature at Target (49,49)"));
    QCOMPARE(mWidget->mTargetTemperature, expectedMean(result.thermogram, 49, 49));

    // The size rule, too, uses the kept 50 x 50 frame: 406 wide fits 8 blocks of 50.
    QSignalSpy multipliers(mWidget, &ThermogramViewerWidget::windowMultiplierChanged);
    mWidget->resize(406, 1000);
    QCOMPARE(multipliers.count(), 1);
    QCOMPARE(multipliers.at(0).at(1).toInt(), 8);
}

void TestThermogramViewerWidget::testModeShowsTheOutlineAndKeepsClicksAway()
{
    connectKit();
    // A warm disc on a cool background: the target search outlines it.
    const auto thermogram = makeThermogram(80, 62, [](int c, int r) {
        return ushort((c - 50) * (c - 50) + (r - 20) * (r - 20) <= 36 ? 3300 : 2950);
    }, kHeader);
    ThermogramProcessorConfig config = displayTestConfig(2);
    config.testMode = true;
    const ThermogramProcessorResult result = processedResult(thermogram, config);
    // Asked for the multiplier the results carry, as a 160 x 120 kit's announcement does, so
    // the outline box shown leaves it be.
    mWidget->receiveUpdateThermogramSize(true);
    QVERIFY(result.contour.size() > 2);
    QVERIFY(result.contourPixelCount > 0);
    turnTo(ROTATION_90);
    label().receiveFlip(true);
    showResult(result);

    QVERIFY(!mWidget->findChild<QGroupBox *>("groupBox_SceneAvgTemp")->isHidden());
    // The target follows the centroid, turned with the picture.
    const QPoint target = DisplayMapping::displayPointOf(QPointF(2 * result.centroidX, 2 * result.centroidY),
                                                         ROTATION_90, true, 2, 80, 62);
    QCOMPARE(QPoint(label().targetX(), label().targetY()), target);
    QCOMPARE(text(*mWidget, "label_SceneAvgTemp"),
             QString::number(double(float(result.contourAvgTemp)), 'f', 1) + QStringLiteral("°C"));
    QCOMPARE(text(*mWidget, "label_ContourPixelCount"),
             QStringLiteral("Pixel Count: %1").arg(result.contourPixelCount));
    // The outline is drawn where its first corner lands on the turned, mirrored picture.
    const QImage shown = label().pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint corner = result.contour.first().toPoint();
    const QPoint onDisplay(corner.y(), corner.x()); // quarter turn then mirror: (y, x)
    bool green = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            green = green || shown.pixel(onDisplay + QPoint(dx, dy)) == qRgb(0, 255, 0);
    QVERIFY(green);

    // Clicks do not reach the label in test mode.
    QSignalSpy pixels(mWidget, &ThermogramViewerWidget::targetPixelChanged);
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(5, 5)));
    QCOMPARE(pixels.count(), 0);
    QCOMPARE(QPoint(label().targetX(), label().targetY()), target);

    // Out of test mode the box hides again and clicks arrive.
    showResult(gradientResult(2));
    QVERIFY(mWidget->findChild<QGroupBox *>("groupBox_SceneAvgTemp")->isHidden());
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(5, 5)));
    QCOMPARE(pixels.count(), 1);
}

void TestThermogramViewerWidget::targetReadingOfAResultIsWhatItShows_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    for (int rotation = ROTATION_0; rotation <= ROTATION_270; ++rotation)
        for (bool mirror : {false, true})
            QTest::addRow("%d degrees%s", rotation * 90, mirror ? " mirrored" : "") << rotation << mirror;
}

// Read before the display has taken a result, the target is the one the display then shows for
// it: after a unit switch, without a target, and following a moving outline in test mode.
void TestThermogramViewerWidget::targetReadingOfAResultIsWhatItShows()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    connectKit();
    label().receiveNewOrientation(ThermogramRotation(rotation));
    label().receiveFlip(mirror);
    // Room for the turned picture at exactly 8 pixels per sensor pixel, so that the outline box
    // below takes some of it and the display chooses 7 while the results come at 2, as when the
    // kit has not yet followed a choice. A font's size must not decide whether that is tested.
    const int turnedHeight = rotation % 2 == 0 ? 62 : 80;
    mWidget->resize(700, mWidget->minimumSizeHint().height() - 160 + 8 * turnedHeight);
    QWindow *window = mWindow->windowHandle();
    showResult(gradientResult(2));
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(label(), QPoint(57, 33)));
    const auto shows = [this](const ThermogramViewerWidget::TargetReading &reading) {
        return reading.pixelX == mWidget->mTargetPixelX && reading.pixelY == mWidget->mTargetPixelY
               && reading.temperature == mWidget->mTargetTemperature;
    };

    const ThermogramProcessorResult fahrenheit = gradientResult(2, 80, 62, TemperatureUnit::DEGREE_F);
    const ThermogramViewerWidget::TargetReading first = mWidget->targetReadingOf(fahrenheit);
    QVERIFY(!shows(first)); // the display still holds the frame in degrees Celsius
    showResult(fahrenheit);
    QVERIFY(shows(first));

    // Without a target the pixel read last stays, read on the new frame.
    QTest::mouseClick(window, Qt::RightButton, {}, inWindow(label(), QPoint(57, 33)));
    const ThermogramProcessorResult warmer =
        processedResult(makeThermogram(80, 62, [](int c, int r) { return ushort(gradient(c, r) + 200); }, kHeader),
                        displayTestConfig(2, TemperatureUnit::DEGREE_F));
    const ThermogramViewerWidget::TargetReading untargeted = mWidget->targetReadingOf(warmer);
    QCOMPARE(untargeted.pixelX, first.pixelX);
    QCOMPARE(untargeted.pixelY, first.pixelY);
    QCOMPARE(untargeted.temperature, expectedMean(warmer.thermogram, int(first.pixelX), int(first.pixelY)));

    // A warm disc that moves between two frames: the target follows each frame's outline.
    ThermogramProcessorConfig config = displayTestConfig(2);
    config.testMode = true;
    QPoint previous(-1, -1);
    QSignalSpy multipliers(mWidget, &ThermogramViewerWidget::windowMultiplierChanged);
    for (const QPoint &centre : {QPoint(50, 20), QPoint(25, 40)}) {
        const ThermogramProcessorResult disc = processedResult(makeThermogram(80, 62, [centre](int c, int r) {
            const int dc = c - centre.x();
            const int dr = r - centre.y();
            return ushort(dc * dc + dr * dr <= 36 ? 3300 : 2950);
        }, kHeader), config);
        QVERIFY(disc.centroidX != 0.0 || disc.centroidY != 0.0);
        const ThermogramViewerWidget::TargetReading reading = mWidget->targetReadingOf(disc);
        QVERIFY(QPoint(int(reading.pixelX), int(reading.pixelY)) != previous);
        showResult(disc);
        QVERIFY(shows(reading));
        previous = QPoint(int(reading.pixelX), int(reading.pixelY));
    }
    QCOMPARE(multipliers.count(), 1);
    QCOMPARE(multipliers.at(0).at(1).toInt(), 7);
}

void TestThermogramViewerWidget::multiplierFollowsTheSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("expected"); // -1: the largest whose picture the display shows whole
    QTest::newRow("406 x 454 upright") << QSize(406, 454) << int(ROTATION_0) << -1;
    QTest::newRow("406 x 454 quarter turn") << QSize(406, 454) << int(ROTATION_90) << -1;
    QTest::newRow("560 x 700 half turn") << QSize(560, 700) << int(ROTATION_180) << -1;
    QTest::newRow("406 x 700 three quarters") << QSize(406, 700) << int(ROTATION_270) << -1;
    QTest::newRow("narrower than a frame") << QSize(60, 600) << int(ROTATION_0) << 1;
    QTest::newRow("far too large") << QSize(4000, 4000) << int(ROTATION_0) << 16;
}

void TestThermogramViewerWidget::multiplierFollowsTheSize()
{
    QFETCH(QSize, size);
    QFETCH(int, rotation);
    QFETCH(int, expected);
    const auto turn = ThermogramRotation(rotation);
    turnTo(turn);
    mWidget->resize(size.width() + 1, size.height() + 1); // make the next resize a real change
    QSignalSpy multipliers(mWidget, &ThermogramViewerWidget::windowMultiplierChanged);
    mWidget->resize(size);
    QCOMPARE(mWidget->size(), size);
    QCOMPARE(multipliers.count(), 1);
    const int chosen = multipliers.at(0).at(1).toInt();
    if (expected < 0) {
        // Whole at the chosen multiplier, cut at the next one.
        connectKit();
        mWidget->receiveNewResult(gradientResult(unsigned(chosen) + 1));
        QVERIFY(!pictureIsWhole());
        mWidget->receiveNewResult(gradientResult(unsigned(chosen)));
        QVERIFY(pictureIsWhole());
        QCOMPARE(multipliers.count(), 1);
        expected = chosen;
    }
    QCOMPARE(chosen, expected);

    // The label scales its target with the multiplier it is told.
    label().setTarget(expected * 10, expected * 10);
    QSignalSpy targets(&label(), &ThermogramViewerLabel::targetChanged);
    mWidget->resize(size.width() + 200, size.height() + 200);
    QVERIFY(multipliers.last().at(1).toInt() >= 1);
    if (multipliers.last().at(1).toInt() != expected) {
        QCOMPARE(targets.count(), 1);
        QCOMPARE(label().targetX(), multipliers.last().at(1).toInt() * 10);
    }
}

// A larger multiplier moves the target beyond the picture shown so far; it must still land on
// the same sensor pixel, not on the old picture's edge.
void TestThermogramViewerWidget::enlargingKeepsTheTargetOnItsPixel()
{
    connectKit();
    showResult(gradientResult(2)); // 160 x 124
    QTest::mouseClick(mWindow->windowHandle(), Qt::LeftButton, {}, inWindow(label(), QPoint(150, 110)));
    QCOMPARE(title(*mWidget, "groupBox_ImageInfoAtTarget"), QStringLiteral("Temperature at Target (75,55)"));

    QSignalSpy multipliers(mWidget, &ThermogramViewerWidget::windowMultiplierChanged);
    mWidget->resize(330, 800); // 330 / 80: four pixels per sensor pixel
    QCOMPARE(multipliers.count(), 1);
    QCOMPARE(multipliers.at(0), QVariantList({2u, 4}));
    QCOMPARE(QPoint(label().targetX(), label().targetY()), QPoint(300, 220));
    QCOMPARE(title(*mWidget, "groupBox_ImageInfoAtTarget"), QStringLiteral("Temperature at Target (75,55)"));
    showResult(gradientResult(4));
    QCOMPARE(title(*mWidget, "groupBox_ImageInfoAtTarget"), QStringLiteral("Temperature at Target (75,55)"));
}

void TestThermogramViewerWidget::thermogramSizeChangeResetsTheTarget()
{
    connectKit();
    showResult(gradientResult(5));
    label().setTarget(100, 50);
    QSignalSpy multipliers(mWidget, &ThermogramViewerWidget::windowMultiplierChanged);
    QSignalSpy targets(&label(), &ThermogramViewerLabel::targetChanged);
    mWidget->receiveUpdateThermogramSize(true);
    QCOMPARE(multipliers.count(), 1);
    QCOMPARE(multipliers.at(0), QVariantList({5u, 2}));
    // Removed first, so the multiplier change moves nothing; then (0, 0).
    QCOMPARE(targets.count(), 2);
    QCOMPARE(targets.at(0), QVariantList({-1, -1}));
    QCOMPARE(targets.at(1), QVariantList({0, 0}));
    mWidget->receiveUpdateThermogramSize(false);
    QCOMPARE(multipliers.at(1), QVariantList({5u, 4}));
}

void TestThermogramViewerWidget::announcedMultiplierWithinTheRoom_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<bool>("quarvel");
    QTest::addColumn<bool>("announcedFits");
    // Room enough: the announced multiplier stands.
    QTest::newRow("160 x 120 with room") << QSize(700, 800) << int(ROTATION_0) << QSize(160, 120) << true << true;
    QTest::newRow("80 x 62 with room") << QSize(700, 800) << int(ROTATION_90) << QSize(80, 62) << false << true;
    QTest::newRow("50 x 50 with room") << QSize(700, 800) << int(ROTATION_180) << QSize(50, 50) << false << true;
    // The panel's start size leaves about this much: the largest that fits instead.
    QTest::newRow("160 x 120 at the start size") << QSize(406, 330) << int(ROTATION_0) << QSize(160, 120) << true
                                                 << false;
    QTest::newRow("80 x 62 at the start size") << QSize(406, 330) << int(ROTATION_0) << QSize(80, 62) << false
                                               << false;
    QTest::newRow("50 x 50 at the start size") << QSize(406, 330) << int(ROTATION_270) << QSize(50, 50) << false
                                               << false;
    // A turned 160 x 120 picture in a display of a 560 x 980 window.
    QTest::newRow("160 x 120 turned, 546 x 460") << QSize(546, 460) << int(ROTATION_90) << QSize(160, 120) << true
                                                 << false;
}

// The kit panel announces 2 for a 160 x 120 kit and 4 for the others; the display takes it where
// the picture stays whole and the largest multiplier that keeps it whole where not.
void TestThermogramViewerWidget::announcedMultiplierWithinTheRoom()
{
    QFETCH(QSize, size);
    QFETCH(int, rotation);
    QFETCH(QSize, frame);
    QFETCH(bool, quarvel);
    QFETCH(bool, announcedFits);
    const int announced = quarvel ? 2 : 4;
    displayAsInThePanel();
    mWidget->resize(size);
    QCOMPARE(mWidget->size(), size);
    turnTo(ThermogramRotation(rotation));
    connectKit();
    const int largest = largestWholeMultiplier(frame.width(), frame.height());
    QVERIFY(largest >= 1);
    QCOMPARE(announced <= largest, announcedFits);

    QSignalSpy multipliers(mWidget, &ThermogramViewerWidget::windowMultiplierChanged);
    mWidget->receiveUpdateThermogramSize(quarvel);
    QCOMPARE(multipliers.count(), 1);
    const int chosen = multipliers.at(0).at(1).toInt();
    QCOMPARE(chosen, std::min(announced, largest));
    mWidget->receiveNewResult(gradientResult(unsigned(chosen), frame.width(), frame.height()));
    QVERIFY(pictureIsWhole());
    QCOMPARE(multipliers.count(), 1);
}

// A turn changes the room a 160 x 120 picture needs: the multiplier comes down where the turned
// picture would be cut and goes back to the announced one once upright again.
void TestThermogramViewerWidget::turningKeepsThePictureWhole()
{
    // Room for 160 x 120 at 2 upright, for 120 x 160 only at 1.
    roomForPictureHeight(250);
    connectKit();
    mWidget->receiveUpdateThermogramSize(true);
    mWidget->receiveNewResult(gradientResult(2, 160, 120));
    QVERIFY(pictureIsWhole());
    label().setTarget(101, 61);

    QSignalSpy multipliers(mWidget, &ThermogramViewerWidget::windowMultiplierChanged);
    const QList<QVariantList> expected = {{2u, 1}, {1u, 2}, {2u, 1}, {1u, 2}};
    const ThermogramRotation turns[] = {ROTATION_90, ROTATION_180, ROTATION_270, ROTATION_0};
    for (int i = 0; i < 4; ++i) {
        turnTo(turns[i]);
        QCOMPARE(multipliers.count(), i + 1);
        QCOMPARE(multipliers.at(i), expected.at(i));
        // The scaled target's pixel is read with the new multiplier, before the next frame.
        const QPoint target(label().targetX(), label().targetY());
        QCOMPARE(QPoint(int(mWidget->mTargetPixelX), int(mWidget->mTargetPixelY)),
                 DisplayMapping::sensorPixelAt(target, turns[i], false, expected.at(i).at(1).toUInt(), 160, 120));
        mWidget->receiveNewResult(gradientResult(expected.at(i).at(1).toUInt(), 160, 120));
        QVERIFY2(pictureIsWhole(), qPrintable(QStringLiteral("turned %1 degrees").arg(int(turns[i]) * 90)));
    }
    // A turn the room holds changes nothing.
    turnTo(ROTATION_180);
    QCOMPARE(multipliers.count(), 4);
}

void TestThermogramViewerWidget::firstFrameOfAnotherSizeCorrectsTheChoice_data()
{
    QTest::addColumn<QSize>("assumed"); // the program-wide geometry when the kit is announced
    QTest::addColumn<QSize>("frame");   // what the kit sends
    QTest::addColumn<bool>("quarvel");
    QTest::newRow("160 x 120 after 80 x 62") << QSize(80, 62) << QSize(160, 120) << true;
    QTest::newRow("50 x 50 after another kit's 160 x 120") << QSize(160, 120) << QSize(50, 50) << false;
}

// The announcement comes before the kit's first frame, and the program-wide geometry may be
// another kit's: the first frame sets the multiplier right, down or back up.
void TestThermogramViewerWidget::firstFrameOfAnotherSizeCorrectsTheChoice()
{
    QFETCH(QSize, assumed);
    QFETCH(QSize, frame);
    QFETCH(bool, quarvel);
    const int announced = quarvel ? 2 : 4;
    roomForPictureHeight(200);
    connectKit();
    const int largest = largestWholeMultiplier(frame.width(), frame.height());
    const int expected = std::min(announced, largest);
    mWidget->receiveNewTembraEvkState(DISCONNECTED);
    connectKit();

    FrameGeometry geometry;
    geometry.THERMOGRAM_COLS = assumed.width();
    geometry.THERMOGRAM_ROWS = assumed.height();
    setFrameGeometry(geometry);
    QSignalSpy multipliers(mWidget, &ThermogramViewerWidget::windowMultiplierChanged);
    mWidget->receiveUpdateThermogramSize(quarvel);
    QCOMPARE(multipliers.count(), 1);
    const int first = multipliers.at(0).at(1).toInt();
    QVERIFY2(first != expected, "the assumed geometry should give another choice");

    // The processor's first frame has the multiplier announced; the choice follows its size.
    mWidget->receiveNewResult(gradientResult(unsigned(first), frame.width(), frame.height()));
    QCOMPARE(multipliers.count(), 2);
    QCOMPARE(multipliers.at(1), QVariantList({uint(first), expected}));
    mWidget->receiveNewResult(gradientResult(unsigned(expected), frame.width(), frame.height()));
    QVERIFY(pictureIsWhole());
    QCOMPARE(multipliers.count(), 2);
}

// In test mode the outline's box stands beside the temperature box and is taller: the picture
// gives way while it shows and gets its room back after.
void TestThermogramViewerWidget::outlineBoxTakesItsRoom()
{
    roomForPictureHeight(3 * 62); // 80 x 62 at exactly 3
    connectKit();
    mWidget->receiveNewResult(gradientResult(3));
    QVERIFY(pictureIsWhole());

    QSignalSpy multipliers(mWidget, &ThermogramViewerWidget::windowMultiplierChanged);
    ThermogramProcessorConfig config = displayTestConfig(3);
    config.testMode = true;
    const auto thermogram = makeThermogram(80, 62, gradient, kHeader);
    mWidget->receiveNewResult(processedResult(thermogram, config));
    QVERIFY(!mWidget->findChild<QGroupBox *>("groupBox_SceneAvgTemp")->isHidden());
    QCOMPARE(multipliers.count(), 1);
    QCOMPARE(multipliers.at(0), QVariantList({3u, 2}));
    config.windowMultiplier = 2;
    mWidget->receiveNewResult(processedResult(thermogram, config));
    QVERIFY(pictureIsWhole());

    mWidget->receiveNewResult(gradientResult(2));
    QCOMPARE(multipliers.count(), 2);
    QCOMPARE(multipliers.at(1), QVariantList({2u, 3}));
    mWidget->receiveNewResult(gradientResult(3));
    QVERIFY(pictureIsWhole());
}

void TestThermogramViewerWidget::sseBoxesCarryTheSettings()
{
    auto *sse = mWidget->findChild<QCheckBox *>("checkBox_EnableSSE");
    auto *withWindow = mWidget->findChild<QCheckBox *>("checkBox_WithWindow");
    QSignalSpy sseSpy(mWidget, &ThermogramViewerWidget::isSseEnabled);
    QSignalSpy windowSpy(mWidget, &ThermogramViewerWidget::isWithWindowChanged);

    mWidget->setSseUi(false, true);
    QVERIFY(!sse->isChecked());
    QVERIFY(withWindow->isChecked());
    QVERIFY(!withWindow->isEnabled());
    // Each box changed, so its toggled slot reports once and setSseUi once more.
    QCOMPARE(sseSpy.count(), 2);
    for (const QVariantList &args : qAsConst(sseSpy))
        QCOMPARE(args.at(0).toBool(), false);
    QCOMPARE(windowSpy.count(), 2);
    for (const QVariantList &args : qAsConst(windowSpy))
        QCOMPARE(args.at(0).toBool(), true);

    // Unchanged boxes run no slot: only setSseUi's own reports.
    sseSpy.clear();
    windowSpy.clear();
    mWidget->setSseUi(false, true);
    QCOMPARE(sseSpy.count(), 1);
    QCOMPARE(windowSpy.count(), 1);

    // Toggling the box itself reports it and frees the window box.
    sseSpy.clear();
    sse->setChecked(true);
    QCOMPARE(sseSpy.count(), 1);
    QCOMPARE(sseSpy.at(0).at(0).toBool(), true);
    QVERIFY(withWindow->isEnabled());
}

QTEST_MAIN(TestThermogramViewerWidget)
#include "tst_thermogramviewerwidget.moc"
