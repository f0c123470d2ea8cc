/*
 * Drives the product calibration window through its public accessors and named child widgets. It
 * checks the form the window builds, its ten-row default schedule of alternating test and rest
 * rows, the add, rest and remove buttons, viewer registration, input validation under a foreign
 * locale, reordering rows by dragging the header, and that closing only hides. Every test builds
 * its own window, so no test sees another's schedule. The log view's plain text records each
 * schedule change and registration, and the helpers read it line by line, read a model row's three
 * cells and find a row's centre for mouse clicks.
 */
#include "panoramicimagelabel.h"
#include "productcalibrationwidget.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Splits the log browser's text at newlines so each logged entry is one element. Tests compare
// whole lists, take last(), or use mid(10) to skip the ten lines the default schedule always
// writes.
QStringList logLines(const ProductCalibrationWidget &window)
{
    return window.findChild<QTextBrowser *>("log_view")->toPlainText().split('\n');
}

// Returns the Ta, Tbb and time cells of one row in column order. A rest row shows "-" in the first
// two cells, so a 1-second rest reads {"-","-","1"}. Items must exist in all three columns.
QStringList rowTexts(const QStandardItemModel &model, int row)
{
    return {model.item(row, 0)->text(), model.item(row, 1)->text(), model.item(row, 2)->text()};
}

// The window only checks that a panel was given and never touches it.
QWidget *panel(int i)
{
    // Eight 16-byte aligned slots give distinct, stable, non-null addresses for indices 0 to 7.
    // fiveRegistrations uses indices 0 to 4.
    alignas(16) static char storage[8][16];
    return reinterpret_cast<QWidget *>(storage[i]);
}

// Centre of a row's first cell in viewport coordinates, which is the point a mouse click on that
// row needs. The tests that click rows show the window first so the view has real geometry.
QPoint rowCentre(QTableView *view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}

} // namespace

// Each private slot is one test case run by QTEST_MAIN, and a slot ending in _data supplies the
// rows for the slot of the same name.
class TestProductCalibrationWidget : public QObject
{
    Q_OBJECT

private slots:
    void formAndDefaultSchedule();
    void addTestRow();
    void addWithEmptyInput_data();
    void addWithEmptyInput();
    void insertRest();
    void removeSelectedRowsHighestFirst();
    void fiveRegistrations();
    void validatorsIgnoreTheUserLocale();
    void draggedRowMovesInTheModel();
    void closingOnlyHides();
};

// Expects five test rows whose Ta climbs from 10 to 50 in steps of 10 and whose Tbb is 30 and then
// 60, each followed by a 1-second rest. The log numbers rows from 1. The width may range from 900
// to 901 while the height is fixed at 530.
void TestProductCalibrationWidget::formAndDefaultSchedule()
{
    ProductCalibrationWidget window;
    QCOMPARE(window.windowTitle(), QString("Product Calibration"));
    QCOMPARE(window.minimumSize(), QSize(900, 530));
    QCOMPARE(window.maximumSize(), QSize(901, 530));
    for (const char *name : {"label_Image_1", "label_Image_2", "label_Image_3", "label_Image_4"}) {
        auto *tile = window.findChild<PanoramicImageLabel *>(name);
        QVERIFY(tile);
        QCOMPARE(tile->minimumSize(), QSize(320, 248));
        QCOMPARE(tile->text(), QString("Default Image Label"));
    }
    QStandardItemModel &model = *window.scheduleModel();
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Ta"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Tbb"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Time(sec)"));
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(rowTexts(model, 0), (QStringList{"10", "30", "5"}));
    QCOMPARE(rowTexts(model, 1), (QStringList{"-", "-", "1"}));
    // A rest row locks Ta and Tbb and leaves only its time editable, while a test row's Ta stays
    // editable.
    QVERIFY(!model.item(1, 0)->isEditable() && !model.item(1, 1)->isEditable() && model.item(1, 2)->isEditable());
    QVERIFY(model.item(0, 0)->isEditable());
    QCOMPARE(logLines(window),
             (QStringList{"Added Test #1 {10,30,5}", "Added Rest #2 1", "Added Test #3 {20,30,5}", "Added Rest #4 1",
                          "Added Test #5 {30,60,5}", "Added Rest #6 1", "Added Test #7 {40,60,5}", "Added Rest #8 1",
                          "Added Test #9 {50,60,5}", "Added Rest #10 1"}));
    auto *start = window.findChild<QPushButton *>("button_start");
    QVERIFY(start->isEnabled());
    QCOMPARE(start->text(), QString("Start"));
}

// The three typed values are appended after the ten defaults as index 10, and the log numbers the
// new row #11.
void TestProductCalibrationWidget::addTestRow()
{
    ProductCalibrationWidget window;
    QTest::keyClicks(window.findChild<QLineEdit *>("input_Ta"), "22.5");
    QTest::keyClicks(window.findChild<QLineEdit *>("input_Tbb"), "35");
    QTest::keyClicks(window.findChild<QLineEdit *>("input_Time"), "12");
    QTest::mouseClick(window.findChild<QPushButton *>("button_add_schedule"), Qt::LeftButton);
    QCOMPARE(window.scheduleModel()->rowCount(), 11);
    QCOMPARE(rowTexts(*window.scheduleModel(), 10), (QStringList{"22.5", "35", "12"}));
    QCOMPARE(logLines(window).last(), QString("Added Test #11 {22.5,35,12}"));
}

// Each row names the three typed fields, whether a row is expected to be added, and the log's
// expected last line. When the add is rejected, that line stays the default schedule's final
// "Added Rest #10 1".
void TestProductCalibrationWidget::addWithEmptyInput_data()
{
    QTest::addColumn<QString>("ta");
    QTest::addColumn<QString>("tbb");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("line");
    QTest::newRow("Tbb empty") << "20" << "" << "5" << false << "Added Rest #10 1";
    QTest::newRow("Ta empty") << "" << "40" << "5" << false << "Added Rest #10 1";
    QTest::newRow("Time empty") << "20" << "40" << "" << true << "Added Test #11 {20,40,0}";
}

// An empty Ta or Tbb rejects the add and sends one warning through the message shower. An empty
// time is accepted and stored as 0, so the Ta=20, Tbb=40 row logs {20,40,0}.
void TestProductCalibrationWidget::addWithEmptyInput()
{
    QFETCH(QString, ta);
    QFETCH(QString, tbb);
    QFETCH(QString, time);
    QFETCH(bool, added);
    QFETCH(QString, line);

    ProductCalibrationWidget window;
    QStringList messages;
    // Replacing the message shower collects every warning into a list, which the test compares
    // afterwards.
    window.setMessageShower([&messages](const QString &text) { messages << text; });
    QTest::keyClicks(window.findChild<QLineEdit *>("input_Ta"), ta);
    QTest::keyClicks(window.findChild<QLineEdit *>("input_Tbb"), tbb);
    QTest::keyClicks(window.findChild<QLineEdit *>("input_Time"), time);
    QTest::mouseClick(window.findChild<QPushButton *>("button_add_schedule"), Qt::LeftButton);
    QCOMPARE(window.scheduleModel()->rowCount(), added ? 11 : 10);
    QCOMPARE(messages, added ? QStringList() : QStringList{"Ta or Tbb is empty. Please check."});
    QCOMPARE(logLines(window).last(), line);
}

void TestProductCalibrationWidget::insertRest()
{
    ProductCalibrationWidget window;
    // The rest goes to the end, whatever is selected.
    window.findChild<QTableView *>("schedule_view")->selectRow(2);
    // With the time field empty, the rest takes 0 and becomes row #11.
    QTest::mouseClick(window.findChild<QPushButton *>("button_insertRest"), Qt::LeftButton);
    QCOMPARE(rowTexts(*window.scheduleModel(), 10), (QStringList{"-", "-", "0"}));
    QCOMPARE(logLines(window).last(), QString("Added Rest #11 0"));
    // With 7 in the time field, the next rest carries 7 and is again appended, this time as row
    // #12.
    QTest::keyClicks(window.findChild<QLineEdit *>("input_Time"), "7");
    QTest::mouseClick(window.findChild<QPushButton *>("button_insertRest"), Qt::LeftButton);
    QCOMPARE(rowTexts(*window.scheduleModel(), 11), (QStringList{"-", "-", "7"}));
    QCOMPARE(logLines(window).last(), QString("Added Rest #12 7"));
}

// Removing with nothing selected changes nothing. With rows 4 and 1 selected, in that order, both
// go and the log lists row 4's contents first. Removing from the highest row down keeps the lower
// index pointing at the intended row.
void TestProductCalibrationWidget::removeSelectedRowsHighestFirst()
{
    ProductCalibrationWidget window;
    window.show();
    auto *view = window.findChild<QTableView *>("schedule_view");
    auto *remove = window.findChild<QPushButton *>("button_remove_schedule");

    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(window.scheduleModel()->rowCount(), 10);

    // The plain click selects row 4, and the control-click adds row 1 to the selection instead of
    // replacing it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(view, 4));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(view, 1));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(window.scheduleModel()->rowCount(), 8);
    // The removed rest at index 1 is still logged as "Removed Test", with dashes for Ta and Tbb.
    QCOMPARE(logLines(window).mid(10), (QStringList{"Removed Test {30,60,5}", "Removed Test {-,-,1}"}));
    // After rows 1 and 4 go, old row 2 moves to index 1, old row 3 to index 2, and old row 6 to
    // index 4.
    QCOMPARE(rowTexts(*window.scheduleModel(), 1), (QStringList{"20", "30", "5"}));
    QCOMPARE(rowTexts(*window.scheduleModel(), 2), (QStringList{"-", "-", "1"}));
    QCOMPARE(rowTexts(*window.scheduleModel(), 4), (QStringList{"40", "60", "5"}));
}

// A null viewer is refused and logs nothing. Four panels bind in order to image labels 1 to 4,
// each with a calibrator that shows debug output. A fifth finds no free label and returns null,
// yet it still logs "Connected view = 4".
void TestProductCalibrationWidget::fiveRegistrations()
{
    ProductCalibrationWidget window;
    QCOMPARE(window.registerViewer(nullptr), nullptr);
    QCOMPARE(logLines(window).size(), 10);
    const char *names[] = {"label_Image_1", "label_Image_2", "label_Image_3", "label_Image_4"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(window.registerViewer(panel(i)), window.findChild<PanoramicImageLabel *>(names[i]));
        QVERIFY(window.calibrator(i));
        QVERIFY(window.calibrator(i)->showDebug());
    }
    QCOMPARE(window.registerViewer(panel(4)), nullptr);
    QCOMPARE(logLines(window).mid(10), (QStringList{"Connected view = 1", "Connected view = 2", "Connected view = 3",
                                                    "Connected view = 4", "Connected view = 4"}));
}

// Under a German default locale, where comma is the decimal separator, the validators still accept
// only a dot. Tbb keeps two decimals, so "35.255" stays "35.25". The time field rejects the dot
// keystroke, so "1.000" becomes "1000".
void TestProductCalibrationWidget::validatorsIgnoreTheUserLocale()
{
    // Saves the current default locale so it can be restored. The window lives in an inner scope,
    // so it is destroyed before the restore.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        ProductCalibrationWidget window;
        auto *ta = window.findChild<QLineEdit *>("input_Ta");
        auto *tbb = window.findChild<QLineEdit *>("input_Tbb");
        auto *time = window.findChild<QLineEdit *>("input_Time");
        QTest::keyClicks(ta, "22,5");
        QVERIFY2(!ta->text().contains(','), qPrintable(ta->text()));
        ta->clear();
        QTest::keyClicks(ta, "22.5");
        QCOMPARE(ta->text(), QString("22.5"));
        QTest::keyClicks(tbb, "35.255");
        QCOMPARE(tbb->text(), QString("35.25"));
        QTest::keyClicks(time, "1.000");
        QCOMPARE(time->text(), QString("1000"));
        QTest::mouseClick(window.findChild<QPushButton *>("button_add_schedule"), Qt::LeftButton);
        QCOMPARE(rowTexts(*window.scheduleModel(), 10), (QStringList{"22.5", "35.25", "1000"}));
        QCOMPARE(logLines(window).last(), QString("Added Test #11 {22.5,35.25,1000}"));
    }
    QLocale::setDefault(previous);
}

// Dragging row 0's vertical-header section below row 3 moves the data in the model itself. The
// {10,30,5} test row ends up at index 3, and the former rows 1 to 3 each shift up by one.
void TestProductCalibrationWidget::draggedRowMovesInTheModel()
{
    ProductCalibrationWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *view = window.findChild<QTableView *>("schedule_view");
    QHeaderView *header = view->verticalHeader();
    // Centre of a header section in the header viewport's coordinates, taking account of scrolling
    // through sectionViewportPosition.
    const auto sectionCentre = [header](int section) {
        return QPoint(header->width() / 2, header->sectionViewportPosition(section) + header->sectionSize(section) / 2);
    };

    // Drag the first row's header below the fourth row, as a user does.
    const QPoint from = sectionCentre(0);
    // Two pixels below row 3's centre puts the drop point inside that section, past its middle.
    const QPoint to = sectionCentre(3) + QPoint(0, 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // Moves in 5-pixel steps with the left button held, so the header sees a gradual drag.
    // sendEvent lets the held-button state be given explicitly.
    for (int y = from.y() + 5; y <= to.y(); y += 5) {
        QMouseEvent move(QEvent::MouseMove, QPoint(from.x(), y), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &move);
    }
    // A final move exactly at the target, since the 5-pixel steps may stop short of it.
    QMouseEvent last(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &last);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, to);

    const QStandardItemModel &model = *window.scheduleModel();
    QCOMPARE(rowTexts(model, 0), (QStringList{"-", "-", "1"}));
    QCOMPARE(rowTexts(model, 2), (QStringList{"-", "-", "1"}));
    QCOMPARE(rowTexts(model, 3), (QStringList{"10", "30", "5"}));
    QCOMPARE(rowTexts(model, 1), (QStringList{"20", "30", "5"}));
    // What the operator sees is the model's order: the header maps every row to itself.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(header->visualIndex(row), row);
    // Row 3 carries test text and row 0's Ta cell is read-only, so each item's flags moved
    // together with its data.
    QVERIFY(!model.item(3, 0)->text().isEmpty());
    QVERIFY(!model.item(0, 0)->isEditable());
}

void TestProductCalibrationWidget::closingOnlyHides()
{
    // QPointer turns null if the window is destroyed, which lets the test notice a deletion caused
    // by close().
    QPointer<ProductCalibrationWidget> window = new ProductCalibrationWidget;
    window->show();
    QVERIFY(window->close());
    // Flushing deferred deletes would destroy the window if closing had scheduled deleteLater, so
    // the window surviving this proves closing only hides it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    // The test owns the window and deletes it itself.
    delete window;
}

// QTEST_MAIN provides main and the application object, and the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestProductCalibrationWidget)
#include "tst_productcalibrationwidget.moc"
