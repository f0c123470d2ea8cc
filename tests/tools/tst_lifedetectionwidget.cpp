// The life-detection window: its controls show and edit one kit's life-detection settings, the
// range partners keep each minimum at or below its maximum, every change is sent whole, and the
// binary image of the real processor's results is shown.

#include "lifedetectionwidget.h"
#include "processedresult.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMetaType>
#include <QSignalSpy>
#include <QtTest>

using namespace libtembraqt5;
using namespace tembratest;

namespace {

// Looks a control up by object name and type. qFatal ends the whole run with the missing name, so
// a renamed control in the form fails loudly instead of dereferencing a null pointer inside a
// check.
template <typename T>
T *child(const QWidget &widget, const char *name)
{
    T *found = widget.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Compares all nine fields with exact equality, doubles included, so expected values must be
// exactly what the spin boxes hold after stepping or clamping.
bool sameConfig(const LifeDetectionConfig &a, const LifeDetectionConfig &b)
{
    return a.isEnabled == b.isEnabled && a.minTemp == b.minTemp && a.maxTemp == b.maxTemp
            && a.isCheckArea == b.isCheckArea && a.minArea == b.minArea && a.maxArea == b.maxArea
            && a.isCheckCircularity == b.isCheckCircularity && a.minCircularity == b.minCircularity
            && a.maxCircularity == b.maxCircularity;
}

// Puts every field of a record on one line; it is used only to build the failure message of
// COMPARE_CONFIG.
QString describe(const LifeDetectionConfig &c)
{
    return QStringLiteral("on %1 temp %2..%3 area? %4 %5..%6 circ? %7 %8..%9")
            .arg(c.isEnabled).arg(c.minTemp).arg(c.maxTemp).arg(c.isCheckArea).arg(c.minArea).arg(c.maxArea)
            .arg(c.isCheckCircularity).arg(c.minCircularity).arg(c.maxCircularity);
}

// Fails with both records as text, the actual one first, so a mismatch shows which field differs.
#define COMPARE_CONFIG(actual, expected)                                                               \
    QVERIFY2(sameConfig(actual, expected),                                                             \
             qPrintable(describe(actual) + QStringLiteral("  expected  ") + describe(expected)))

// Reads the first argument of the i-th captured emission. The QVariant conversion works only
// because the record type is registered, which newWindow checks.
LifeDetectionConfig emitted(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<LifeDetectionConfig>();
}

// A kit panel copies its kit's settings into a new window right away.
void showDefaults(LifeDetectionWidget &widget)
{
    // A default-constructed record goes through the same slot a kit panel uses, so later checks
    // see the defaults rather than whatever the form itself starts with.
    widget.receiveNewLifeDetectionConfig(LifeDetectionConfig());
}

// Each value names one user gesture performed in the switch of oneEmissionPerChange. ENABLE
// toggles the group, so it serves both the enable and the disable rows.
enum Action { ENABLE, AREA_CHECK_OFF, MIN_TEMP_UP, MAX_TEMP_DOWN, MIN_AREA_UP, MAX_AREA_DOWN };

} // namespace

// Needed so Action can be a data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Action)

class TestLifeDetectionWidget : public QObject
{
    Q_OBJECT

private slots:
    void newWindow()
    {
        LifeDetectionWidget widget;
        // The registered name must include the namespace, or QSignalSpy could not keep the emitted
        // record in a QVariant.
        QVERIFY(QMetaType::type("libtembraqt5::LifeDetectionConfig") != QMetaType::UnknownType);
        QCOMPARE(widget.windowTitle(), QStringLiteral("Tembra Life Detection"));
        // Without this attribute, closing only hides the window and leaves the object alive.
        QVERIFY(!widget.testAttribute(Qt::WA_DeleteOnClose));
        showDefaults(widget);
        QVERIFY(!child<QGroupBox>(widget, "groupBox_Config")->isChecked());
        QCOMPARE(child<QGroupBox>(widget, "groupBox_Config")->title(), QStringLiteral("Enable Life Detection?"));
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MinTemp")->value(), 28.0);
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MaxTemp")->value(), 40.0);
        QVERIFY(child<QCheckBox>(widget, "checkBox_IsCheckArea")->isChecked());
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MinArea")->value(), 15.0);
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MaxArea")->value(), 300.0);
        QCOMPARE(child<QLabel>(widget, "label_Image")->text(), QStringLiteral("Segmentation and Blob Detection"));
        QCOMPARE(child<QGroupBox>(widget, "groupBox_BinaryImage")->title(),
                 QStringLiteral("Binary Image (Total Area: 4960 px)"));
        QCOMPARE(child<QLabel>(widget, "label_UnitMinTemp")->text(), QStringLiteral("°C"));
        QCOMPARE(child<QLabel>(widget, "label_UnitMaxTemp")->text(), QStringLiteral("°C"));
        // The values checked above (28, 40, area check on, 15, 300) are what the default record
        // holds, since reading the window back gives LifeDetectionConfig() again.
        COMPARE_CONFIG(widget.getLifeDetectionConfig(), LifeDetectionConfig());
    }

    void titleFollowsThePort_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("title");
        QTest::newRow("COM5") << QStringLiteral("COM5") << QStringLiteral("(COM5)Tembra Life Detection");
        QTest::newRow("tcp") << QStringLiteral("127.0.0.1:3333") << QStringLiteral("(127.0.0.1:3333)Tembra Life Detection");
        QTest::newRow("empty") << QString() << QStringLiteral("Tembra Life Detection");
    }

    void titleFollowsThePort()
    {
        QFETCH(QString, port);
        QFETCH(QString, title);
        LifeDetectionWidget widget;
        // Another port is set first, so each row proves the old prefix is replaced rather than
        // added to. The empty row proves the bare title comes back.
        widget.setPortName(QStringLiteral("COM9"));
        widget.setPortName(port);
        QCOMPARE(widget.windowTitle(), title);
    }

    // A minimum cannot pass its maximum, by keyboard or otherwise, and the other way round.
    void partnerBounds()
    {
        LifeDetectionWidget widget;
        showDefaults(widget);
        auto *minTemp = child<QDoubleSpinBox>(widget, "doubleSpinBox_MinTemp");
        auto *maxTemp = child<QDoubleSpinBox>(widget, "doubleSpinBox_MaxTemp");
        auto *minArea = child<QDoubleSpinBox>(widget, "doubleSpinBox_MinArea");
        auto *maxArea = child<QDoubleSpinBox>(widget, "doubleSpinBox_MaxArea");
        // After the defaults, each minimum's upper bound is its partner's current value, and the
        // other way round.
        QCOMPARE(minTemp->maximum(), 40.0);
        QCOMPARE(maxTemp->minimum(), 28.0);
        // QDoubleSpinBox clamps setValue to its range, so 45 becomes 40.
        minTemp->setValue(45.0);
        QCOMPARE(minTemp->value(), 40.0);
        QTest::keyClick(minTemp, Qt::Key_Up);
        QCOMPARE(minTemp->value(), 40.0);
        // The minimum reaching 40 raised the partner's lower bound to 40, so the Down key on
        // maxTemp cannot move it.
        QCOMPARE(maxTemp->minimum(), 40.0);
        QTest::keyClick(maxTemp, Qt::Key_Down);
        QCOMPARE(maxTemp->value(), 40.0);

        QCOMPARE(maxArea->minimum(), 15.0);
        // maxArea's lower bound is minArea's 15, so 10 is clamped up to 15, and minArea then
        // cannot step past it.
        maxArea->setValue(10.0);
        QCOMPARE(maxArea->value(), 15.0);
        QTest::keyClick(maxArea, Qt::Key_Down);
        QCOMPARE(maxArea->value(), 15.0);
        QCOMPARE(minArea->maximum(), 15.0);
        QTest::keyClick(minArea, Qt::Key_Up);
        QCOMPARE(minArea->value(), 15.0);
        // The clamped values also reached the record, so the record follows what the controls
        // show.
        QCOMPARE(widget.getLifeDetectionConfig().minTemp, 40.0);
        QCOMPARE(widget.getLifeDetectionConfig().maxArea, 15.0);
    }

    void oneEmissionPerChange_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<LifeDetectionConfig>("shown");
        QTest::addColumn<LifeDetectionConfig>("expected");
        // Circularity values are set although no control shows them, so equality with the expected
        // record proves they are carried through unchanged.
        LifeDetectionConfig off;
        off.isCheckCircularity = true;
        off.minCircularity = 0.5;
        off.maxCircularity = 0.7;
        LifeDetectionConfig e = off;
        e.isEnabled = true;
        // Each row holds the gesture, the record shown before it, and the record expected after
        // it.
        QTest::newRow("enable") << ENABLE << off << e;
        // The controls inside the group take input only while it is checked.
        LifeDetectionConfig on = off;
        on.isEnabled = true;
        e = on;
        e.isEnabled = false;
        QTest::newRow("disable") << ENABLE << on << e;
        e = on;
        e.isCheckArea = false;
        QTest::newRow("area check off") << AREA_CHECK_OFF << on << e;
        e = on;
        // One Up step turns 28.0 into 28.1, and the area rows go from 15 to 16 and from 300 to
        // 299, so these rows fix the temperature step at 0.1 and the area step at 1.
        e.minTemp = 28.1;
        QTest::newRow("min temp up") << MIN_TEMP_UP << on << e;
        e = on;
        e.maxTemp = 39.9;
        QTest::newRow("max temp down") << MAX_TEMP_DOWN << on << e;
        e = on;
        e.minArea = 16.0;
        QTest::newRow("min area up") << MIN_AREA_UP << on << e;
        e = on;
        e.maxArea = 299.0;
        QTest::newRow("max area down") << MAX_AREA_DOWN << on << e;
    }

    // One user change sends one whole record: the changed field, every other field as it was
    // (the circularity settings, which no control shows, included).
    void oneEmissionPerChange()
    {
        QFETCH(Action, action);
        QFETCH(LifeDetectionConfig, shown);
        QFETCH(LifeDetectionConfig, expected);
        LifeDetectionWidget widget;
        widget.receiveNewLifeDetectionConfig(shown);
        COMPARE_CONFIG(widget.getLifeDetectionConfig(), shown);
        // The window is shown and exposed so the key and mouse events reach the controls.
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));

        // The spy starts after receiveNewLifeDetectionConfig, so anything that slot emits is not
        // counted against the single user change.
        QSignalSpy spy(&widget, &LifeDetectionWidget::newLifeDetectionConfig);
        switch (action) {
        // Space toggles the check of a checkable QGroupBox, as a user would.
        case ENABLE: QTest::keyClick(child<QGroupBox>(widget, "groupBox_Config"), Qt::Key_Space); break;
        case AREA_CHECK_OFF: QTest::mouseClick(child<QCheckBox>(widget, "checkBox_IsCheckArea"), Qt::LeftButton); break;
        case MIN_TEMP_UP: QTest::keyClick(child<QDoubleSpinBox>(widget, "doubleSpinBox_MinTemp"), Qt::Key_Up); break;
        case MAX_TEMP_DOWN: QTest::keyClick(child<QDoubleSpinBox>(widget, "doubleSpinBox_MaxTemp"), Qt::Key_Down); break;
        case MIN_AREA_UP: QTest::keyClick(child<QDoubleSpinBox>(widget, "doubleSpinBox_MinArea"), Qt::Key_Up); break;
        case MAX_AREA_DOWN: QTest::keyClick(child<QDoubleSpinBox>(widget, "doubleSpinBox_MaxArea"), Qt::Key_Down); break;
        }
        // Exactly one emission per gesture, even where a moved end also moves its partner's bound.
        QCOMPARE(spy.count(), 1);
        COMPARE_CONFIG(emitted(spy, 0), expected);
        COMPARE_CONFIG(widget.getLifeDetectionConfig(), expected);
        // The partner follows the moved end.
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MaxTemp")->minimum(), expected.minTemp);
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MinTemp")->maximum(), expected.maxTemp);
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MaxArea")->minimum(), expected.minArea);
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MinArea")->maximum(), expected.maxArea);
    }

    void showsAndKeepsARecord_data()
    {
        QTest::addColumn<LifeDetectionConfig>("record");
        // Every value lies above the defaults; minArea 400 is even above the default maxArea 300.
        LifeDetectionConfig above;
        above.isEnabled = true;
        above.minTemp = 50.5;
        above.maxTemp = 60.0;
        above.isCheckArea = false;
        above.minArea = 400.0;
        above.maxArea = 900.0;
        above.isCheckCircularity = true;
        above.minCircularity = 0.6;
        above.maxCircularity = 0.9;
        QTest::newRow("above the shown ranges") << above;
        LifeDetectionConfig below;
        // Below the defaults on every field, with a negative temperature and maxTemp 20 under the
        // default minTemp 28.
        below.minTemp = -10.0;
        below.maxTemp = 20.0;
        below.minArea = 1.0;
        below.maxArea = 10.0;
        QTest::newRow("below the shown ranges") << below;
        // Minimum equals maximum, so each end is also exactly its partner's bound.
        LifeDetectionConfig point;
        point.minTemp = 35.0;
        point.maxTemp = 35.0;
        point.minArea = 20.0;
        point.maxArea = 20.0;
        QTest::newRow("single values") << point;
    }

    // Whatever the window showed before, it ends up showing and holding exactly the record, and
    // later changes carry the record's other fields on.
    void showsAndKeepsARecord()
    {
        QFETCH(LifeDetectionConfig, record);
        LifeDetectionWidget widget;
        // The defaults are shown first, so the record must replace them. Under the old bounds,
        // minArea 400 would be held at the old maxArea 300, and maxTemp 20 at the old minTemp 28,
        // as partnerBounds shows.
        showDefaults(widget);
        widget.receiveNewLifeDetectionConfig(record);
        COMPARE_CONFIG(widget.getLifeDetectionConfig(), record);
        QCOMPARE(child<QGroupBox>(widget, "groupBox_Config")->isChecked(), record.isEnabled);
        QCOMPARE(child<QCheckBox>(widget, "checkBox_IsCheckArea")->isChecked(), record.isCheckArea);
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MinTemp")->value(), record.minTemp);
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MaxTemp")->value(), record.maxTemp);
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MinArea")->value(), record.minArea);
        QCOMPARE(child<QDoubleSpinBox>(widget, "doubleSpinBox_MaxArea")->value(), record.maxArea);

        QSignalSpy spy(&widget, &LifeDetectionWidget::newLifeDetectionConfig);
        // Toggling the group must send the record with only isEnabled flipped; every other field,
        // unshown circularity included, comes from the record.
        QTest::keyClick(child<QGroupBox>(widget, "groupBox_Config"), Qt::Key_Space);
        QCOMPARE(spy.count(), 1);
        LifeDetectionConfig expected = record;
        expected.isEnabled = !record.isEnabled;
        COMPARE_CONFIG(emitted(spy, 0), expected);
    }

    void images_data()
    {
        QTest::addColumn<TemperatureUnit>("unit");
        QTest::newRow("°C") << TemperatureUnit::DEGREE_C;
        QTest::newRow("K") << TemperatureUnit::KELVIN;
        QTest::newRow("°F") << TemperatureUnit::DEGREE_F;
        QTest::newRow("dK") << TemperatureUnit::DECI_KELVIN;
    }

    // The window's bounds are degrees Celsius whatever unit the kit shows: the processor finds the
    // 36 °C spot in every unit, and the window shows its binary image at the image's own size; a
    // null image puts the notice in its place until the next image.
    void images()
    {
        QFETCH(TemperatureUnit, unit);
        LifeDetectionWidget widget;
        showDefaults(widget);
        QSignalSpy spy(&widget, &LifeDetectionWidget::newLifeDetectionConfig);
        // Enabling goes through the window, so the processor works with exactly the record the
        // window sends, whose temperatures are Celsius bounds.
        QTest::keyClick(child<QGroupBox>(widget, "groupBox_Config"), Qt::Key_Space);
        QCOMPARE(spy.count(), 1);

        ThermogramProcessorConfig config = displayTestConfig(2, unit);
        // The bounds stay the window's Celsius values whatever unit the config uses.
        config.lifeDetection = emitted(spy, 0);
        // 25 °C with a 6 x 6 spot at 36 °C.
        const Thermogram<ushort> frame = makeThermogram(80, 62, [](int c, int r) -> ushort {
            // Columns 30 to 35 and rows 20 to 25 form the spot, hence the region's corner at (30,
            // 20).
            return (c >= 30 && c < 36 && r >= 20 && r < 26) ? 3092 : 2982;
        });
        const ThermogramProcessorResult result = processedResult(frame, config);
        // The 25 °C background is under the default minimum of 28 °C, so only the spot can form a
        // region.
        QCOMPARE(int(result.lifeRegions.size()), 1);
        QCOMPARE(result.lifeRegions.at(0).rect.x, 30);
        QCOMPARE(result.lifeRegions.at(0).rect.y, 20);
        QVERIFY(!result.lifeDetectionImage.isNull());

        auto *label = child<QLabel>(widget, "label_Image");
        widget.receiveNewDisplayImage(result.lifeDetectionImage);
        // The image is shown at its own size, not fitted to the label.
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(160, 124));
        QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32),
                 result.lifeDetectionImage.convertToFormat(QImage::Format_RGB32));
        // Setting the picture clears the notice text.
        QVERIFY(label->text().isEmpty());

        // A null image brings back the notice and clears the picture.
        widget.receiveNewDisplayImage(QImage());
        QCOMPARE(label->text(), QStringLiteral("Life Detection NOT ENABLED."));
        QVERIFY(label->pixmap(Qt::ReturnByValue).isNull());

        // Switched off, the processor sends a null image.
        config.lifeDetection.isEnabled = false;
        // A disabled config makes the processor return a null image, which is the case the notice
        // above is for.
        QVERIFY(processedResult(frame, config).lifeDetectionImage.isNull());

        // The next real image replaces the notice again.
        widget.receiveNewDisplayImage(result.lifeDetectionImage);
        QCOMPARE(label->pixmap(Qt::ReturnByValue).size(), QSize(160, 124));
        QVERIFY(label->text().isEmpty());
    }
};

// QTEST_MAIN builds the application the widgets need; the moc include is required because the
// Q_OBJECT class is defined in this file.
QTEST_MAIN(TestLifeDetectionWidget)
#include "tst_lifedetectionwidget.moc"
