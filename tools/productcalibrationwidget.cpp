/*
 * Runs a scheduled calibration over up to four kit tiles. The schedule is a three-column
 * QStandardItemModel (Ta, Tbb, seconds), where "-" in the first column marks a rest row. Start
 * launches a one-second QTimer whose tick, getFrameFromThermogram, ends each step once StepClock's
 * elapsed time passes the row's seconds, moves the progress bar, and on test rows reads each
 * registered tile's raw payload into that slot's CalibrationHelper. After the last row,
 * finishCalibration fits every helper and logs the resulting lines. With manual control checked, a
 * rest row that has run its time waits for Start to be pressed again.
 */
#include "productcalibrationwidget.h"

#include "toolslog.h"
#include "ui_productcalibrationwidget.h"

#include "framelayout.h"
#include "panoramicimagelabel.h"

#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

using namespace libtembraqt5;

namespace {

// The longest step the duration field accepts; a longer cell is read as this.
constexpr float kMaxStepSeconds = 99999.0f;

// Six significant digits keep a cell as it was typed: 22.5 stays "22.5" rather than "22.500000".
QString cellText(float value)
{
    return QString::number(double(value), 'g', 6);
}

// Log form of a test row; ta 10, tbb 30 and 5 s give "{10,30,5}".
QByteArray testStepText(float ta, float tbb, unsigned int seconds)
{
    return "{" + cellText(ta).toLatin1() + "," + cellText(tbb).toLatin1() + "," + QByteArray::number(seconds) + "}";
}

QByteArray fixed2(float value)
{
    // Result logs use two decimals, so 36.456 prints as "36.46".
    return QByteArray::number(double(value), 'f', 2);
}

QByteArray fittedLineText(const char *name, float slope, float intercept)
{
    // Six decimals each; slope 0.5 and intercept 1.25 give "sigma = 0.500000x + 1.250000".
    return QString::asprintf("%s = %fx + %f", name, double(slope), double(intercept)).toLatin1();
}

// Numbers are typed and read in one notation only, "22.5", whatever the user's locale.
QLocale inputLocale()
{
    QLocale locale = QLocale::c();
    // Group separators are refused, so "1,000" is not accepted as a number.
    locale.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

ProductCalibrationWidget::ProductCalibrationWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ProductCalibrationWidget)
{
    mScheduleModel = new QStandardItemModel(0, 3, this);
    mScheduleModel->setHorizontalHeaderLabels({"Ta", "Tbb", "Time(sec)"});

    mTickTimer = new QTimer(this);
    mTickTimer->setInterval(1000);
    // Each tick drives the run one step forward; the timer only starts from the Start button.
    connect(mTickTimer, &QTimer::timeout, this, &ProductCalibrationWidget::getFrameFromThermogram);

    ui->setupUi(this);

    // Temperatures are limited to -50 through 500 with two decimals, and durations to whole
    // seconds up to 99999, the same cap kMaxStepSeconds puts on cells edited in the table.
    auto *taValidator = new QDoubleValidator(-50.0, 500.0, 2, this);
    auto *tbbValidator = new QDoubleValidator(-50.0, 500.0, 2, this);
    auto *timeValidator = new QIntValidator(0, 99999, this);
    taValidator->setLocale(inputLocale());
    tbbValidator->setLocale(inputLocale());
    timeValidator->setLocale(inputLocale());
    ui->input_Ta->setValidator(taValidator);
    ui->input_Tbb->setValidator(tbbValidator);
    ui->input_Time->setValidator(timeValidator);

    ui->schedule_view->setModel(mScheduleModel);
    ui->schedule_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView *rows = ui->schedule_view->verticalHeader();
    rows->setDragEnabled(true);
    rows->setSectionsMovable(true);
    rows->setSortIndicator(0, Qt::AscendingOrder);
    rows->setDragDropMode(QAbstractItemView::InternalMove);
    ui->schedule_view->setDropIndicatorShown(true);
    ui->schedule_view->viewport()->setAcceptDrops(true);
    // A drag on a row header only moves the header's visual section; _scheduleRowMoved turns that
    // into a move of the model row.
    connect(rows, &QHeaderView::sectionMoved, this, &ProductCalibrationWidget::_scheduleRowMoved);

    mShowMessage = [this](const QString &text) {
        QMessageBox box(this);
        box.setInformativeText(text);
        box.setStandardButtons(QMessageBox::Close);
        box.exec();
    };

    // The default rows come after setupUi because adding a step writes to the log view. They are
    // five 5 s test steps, each followed by a 1 s rest, ten rows in all.
    addTestStep(10, 30, 5);
    addRestStep(1);
    addTestStep(20, 30, 5);
    addRestStep(1);
    addTestStep(30, 60, 5);
    addRestStep(1);
    addTestStep(40, 60, 5);
    addRestStep(1);
    addTestStep(50, 60, 5);
    addRestStep(1);

    // Closing only hides the window, so the schedule, the log and the registered views survive a
    // reopen.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle("Product Calibration");
    mViewCount = 0;
    mCurrentStep = 0;
}

ProductCalibrationWidget::~ProductCalibrationWidget() = default;

PanoramicImageLabel *ProductCalibrationWidget::registerViewer(QWidget *panel)
{
    // A null panel gets no tile, takes no slot and logs nothing.
    if (!panel)
        return nullptr;
    PanoramicImageLabel *const tiles[] = {ui->label_Image_1, ui->label_Image_2, ui->label_Image_3,
                                          ui->label_Image_4};
    PanoramicImageLabel *given = nullptr;
    // The lowest empty slot wins, and each slot's tile is fixed by its index. Slots are filled
    // lowest first and never emptied here, so the slots below mViewCount are exactly the taken
    // ones, which the tick and finish loops rely on.
    for (int slot = 0; slot < int(mViews.size()); ++slot) {
        if (mViews[size_t(slot)])
            continue;
        auto view = std::make_unique<CalibrationView>();
        view->slot = slot;
        view->label = tiles[slot];
        view->calibrator = std::make_unique<CalibrationHelper>();
        view->calibrator->setShowDebug(true);
        mViews[size_t(slot)] = std::move(view);
        ++mViewCount;
        given = tiles[slot];
        break;
    }
    // Logged even when all four slots were taken and nullptr is returned.
    appendLog("Connected view = " + QByteArray::number(mViewCount));
    return given;
}

const CalibrationHelper *ProductCalibrationWidget::calibrator(int slot) const
{
    if (slot < 0 || slot >= int(mViews.size()) || !mViews[size_t(slot)])
        return nullptr;
    return mViews[size_t(slot)]->calibrator.get();
}

void ProductCalibrationWidget::addTestStep(float ta, float tbb, unsigned int seconds)
{
    // The count before appending is the new row's zero-based index, so row + 1 numbers it from
    // one.
    const int row = mScheduleModel->rowCount();
    mScheduleModel->appendRow({new QStandardItem(cellText(ta)), new QStandardItem(cellText(tbb)),
                               new QStandardItem(QString::number(seconds))});
    appendLog("Added Test #" + QByteArray::number(row + 1) + " " + testStepText(ta, tbb, seconds));
}

void ProductCalibrationWidget::addRestStep(unsigned int seconds)
{
    const int row = mScheduleModel->rowCount();
    // These "-" cells are what make a row a rest for the tick; they are locked so they cannot be
    // edited into numbers.
    auto *ta = new QStandardItem("-");
    auto *tbb = new QStandardItem("-");
    ta->setEditable(false);
    tbb->setEditable(false);
    mScheduleModel->appendRow({ta, tbb, new QStandardItem(QString::number(seconds))});
    appendLog("Added Rest #" + QByteArray::number(row + 1) + " " + QByteArray::number(seconds));
}

void ProductCalibrationWidget::appendLog(const QByteArray &text)
{
    ui->log_view->append(QString::fromLatin1(text));
}

void ProductCalibrationWidget::on_button_add_schedule_clicked()
{
    // Only Ta and Tbb are required. An empty time field reads as 0, which gives a step that ends
    // on its first tick.
    if (ui->input_Ta->text().isEmpty() || ui->input_Tbb->text().isEmpty()) {
        mShowMessage("Ta or Tbb is empty. Please check.");
        return;
    }
    addTestStep(ui->input_Ta->text().toFloat(), ui->input_Tbb->text().toFloat(), ui->input_Time->text().toUInt());
}

void ProductCalibrationWidget::on_button_insertRest_clicked()
{
    addRestStep(ui->input_Time->text().toUInt());
}

void ProductCalibrationWidget::on_button_remove_schedule_clicked()
{
    QList<int> rows;
    const QModelIndexList selected = ui->schedule_view->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected)
        rows << index.row();
    // Rows are removed bottom-up, so no removal shifts an index still to be removed: with rows 2
    // and 5 selected, 5 goes first, then 2.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : qAsConst(rows)) {
        appendLog("Removed Test {" + mScheduleModel->item(row, 0)->text().toLatin1() + ","
                  + mScheduleModel->item(row, 1)->text().toLatin1() + ","
                  + mScheduleModel->item(row, 2)->text().toLatin1() + "}");
        mScheduleModel->removeRow(row);
    }
}

void ProductCalibrationWidget::_scheduleRowMoved(int logicalIndex, int oldVisualIndex, int newVisualIndex)
{
    // The run follows the model's row order, so a row dragged by its header moves in the model;
    // the header goes back to showing rows in model order.
    if (mMovingRow)
        return;
    // moveSection below emits sectionMoved again, and this guard stops that call from re-entering.
    mMovingRow = true;
    ui->schedule_view->verticalHeader()->moveSection(newVisualIndex, oldVisualIndex);
    // After takeRow, the later rows shift up by one, so inserting at newVisualIndex lands the row
    // where it was dropped. For example, row 1 dropped at 3 is taken out, rows 2 and 3 become 1
    // and 2, and it goes back in at 3.
    const QList<QStandardItem *> items = mScheduleModel->takeRow(logicalIndex);
    mScheduleModel->insertRow(newVisualIndex, items);
    ui->schedule_view->selectRow(newVisualIndex);
    mMovingRow = false;
}

void ProductCalibrationWidget::setRowBackground(int row, const QColor &colour)
{
    for (int column = 0; column < mScheduleModel->columnCount(); ++column) {
        if (QStandardItem *item = mScheduleModel->item(row, column))
            item->setBackground(colour);
    }
}

void ProductCalibrationWidget::clearScheduleBackground()
{
    ui->schedule_view->selectAll();
    for (int row = 0; row < mScheduleModel->rowCount(); ++row)
        setRowBackground(row, Qt::transparent);
    ui->schedule_view->clearSelection();
}

void ProductCalibrationWidget::clearSamples()
{
    for (const auto &view : mViews) {
        if (view)
            view->samples.clear();
    }
}

float ProductCalibrationWidget::cellNumber(int row, int column) const
{
    const QStandardItem *item = mScheduleModel->item(row, column);
    // A missing cell reads as 0, and so does text that is not a number, such as a rest row's "-".
    return item ? item->text().toFloat() : 0.0f;
}

void ProductCalibrationWidget::on_button_start_clicked()
{
    qCDebug(lcTools) << "on_button_start_clicked";
    // During a run, Start is enabled only during a manual wait. Pressing it then ends the waiting
    // step and times the next one from now.
    if (mRunning) {
        ui->button_start->setStyleSheet(QString());
        ++mCurrentStep;
        ui->button_start->setEnabled(false);
        mStepClock.restart();
        return;
    }
    // The step counter and green marks are reset before the empty check, so even a refused start
    // clears the last run's marks.
    mCurrentStep = 0;
    clearScheduleBackground();
    appendLog("==== Calibration begin ====");
    if (mScheduleModel->rowCount() == 0) {
        appendLog("Error on Test case setup");
        return;
    }
    clearSamples();
    ui->progressBar->reset();
    mTickTimer->start(1000);
    mStepClock.start();
    ui->button_start->setEnabled(false);
    mRunning = true;
}

void ProductCalibrationWidget::on_checkBox_manually_control_clicked()
{
    if (ui->checkBox_manually_control->isChecked())
        return;
    // Unchecking during a wait does not advance the run. The waiting step then ends by itself once
    // its duration passes again, counted from when the wait began, because the tick restarted the
    // clock there.
    ui->button_start->setStyleSheet(QString());
    // Only a wait for the operator ends here; an idle window keeps its Start button.
    if (mRunning)
        ui->button_start->setEnabled(false);
}

void ProductCalibrationWidget::getFrameFromThermogram()
{
    const int rowCount = mScheduleModel->rowCount();
    if (rowCount == 0)
        return;
    // The run ends once the counter passes the last row, or once the bar reads 100.
    if (ui->progressBar->value() == 100 || mCurrentStep >= rowCount) {
        finishCalibration();
        return;
    }

    // row keeps the step this tick began with even if that step ends below; the rest test and the
    // sampling use it for the rest of this tick.
    const int row = mCurrentStep;
    ui->schedule_view->selectRow(row);
    float seconds = cellNumber(row, 2);
    // The negated test also catches NaN, so negative, NaN and unreadable durations become 0.
    if (!(seconds > 0.0f))
        seconds = 0.0f;
    seconds = std::min(seconds, kMaxStepSeconds);
    const float duration = seconds * 1000.0f;

    if (mStepClock.elapsed() > qint64(duration)) {
        setRowBackground(row, Qt::green);
        // A sampling step announces the end of recording and moves on. A step that was not
        // sampling, such as a rest, either waits for Start under manual control or moves on, and
        // it drops queued samples.
        if (mSampling) {
            emit calibration_triggered(false);
            ++mCurrentStep;
        } else {
            if (ui->checkBox_manually_control->isChecked()) {
                ui->button_start->setEnabled(true);
                ui->button_start->setStyleSheet("background-color: rgb(255,0,0);");
            } else {
                ++mCurrentStep;
            }
            clearSamples();
        }
        mStepClock.restart();
    }

    // A step of no duration is over as soon as it begins.
    const float fraction = duration > 0.0f ? std::min(float(mStepClock.elapsed()) / duration, 1.0f) : 1.0f;
    // The divisions are integer. With ten rows, step 3 half done gives 10 * 0.5 + 30 = 35. With
    // three rows each step is worth 33, so the bar stays short of 100 until finishCalibration sets
    // it.
    const int progress = int(float(100 / rowCount) * fraction + float(mCurrentStep * 100 / rowCount));
    // Once the last step ends, the counter equals the row count, and the sum can exceed 100 (three
    // rows: 33 * fraction + 100), so such values are skipped.
    if (progress <= 100)
        ui->progressBar->setValue(progress);

    const bool rest = mScheduleModel->item(row, 0) && mScheduleModel->item(row, 0)->text() == "-";
    if (!rest) {
        if (!mSampling) {
            mSampling = true;
            // This is sent once when sampling begins. While mSampling stays set, later test rows
            // do not send it again.
            emit calibration_triggered(true);
            appendLog("Sampling for Test #" + QByteArray::number(mCurrentStep + 1));
        }
        for (int slot = 0; slot < mViewCount; ++slot) {
            if (mViews[size_t(slot)])
                sampleView(*mViews[size_t(slot)], row);
        }
    } else if (mSampling) {
        mSampling = false;
        appendLog("\n#" + QByteArray::number(mCurrentStep) + " resting...\n");
    }
}

void ProductCalibrationWidget::sampleView(CalibrationView &view, int row)
{
    // Each tile is read with the layout its own payload has: kits of different sensors share
    // the window, and the program-wide geometry follows whichever kit was parsed last.
    const QByteArray raw = view.label->getRawData();
    // The payload size alone chooses the layout. An empty payload, or a size no layout matches,
    // yields no sample this tick.
    const FrameLayout *layout = frameLayoutForPayloadSize(raw.size());
    if (raw.isEmpty() || !layout) {
        appendLog("No data received on device #" + QByteArray::number(view.slot));
        return;
    }
    const int cols = layout->columns;
    const int rows = layout->rows;
    // The buffer holds one header row of cols values, then rows rows of pixels, each value read
    // from two bytes at its offset.
    view.samples.reserve(view.samples.size() + size_t(cols) * size_t(rows + 1));
    for (int k = 0; k < cols; ++k)
        view.samples.push_back(readUShortLE(raw, layout->headerOffset + 2 * k));
    for (int k = 0; k < cols * rows; ++k)
        view.samples.push_back(readUShortLE(raw, layout->pixelOffset + 2 * k));

    CalibrationHelper &helper = *view.calibrator;
    helper.setReferenceTemperatures(cellNumber(row, 0), cellNumber(row, 1));
    helper.processCalibrationFrames(view.samples, cols, rows);
    // Samples are cleared once the helper has them, so each call hands over just this frame.
    view.samples.clear();
    if (helper.showDebug())
        showDebugViews(helper);

    appendLog("\n[Device" + QByteArray::number(view.slot) + " #" + QByteArray::number(mCurrentStep + 1)
              + " result]");
    // Only the newest point is logged; a helper with no points yet leaves just the heading.
    if (helper.points().empty())
        return;
    const CalibrationPoint &point = helper.points().back();
    appendLog("Ttm = " + fixed2(point.sensorTemp));
    appendLog("Tm_a = " + fixed2(point.peakLow) + ", Tm_bb = " + fixed2(point.peakHigh));
    appendLog("sigma = " + fixed2(point.gain) + ", delta = " + fixed2(point.offset));
}

void ProductCalibrationWidget::showDebugViews(const CalibrationHelper &helper)
{
    if (helper.debugFrameImage().isNull())
        return;
    // Both windows are made once, without a parent, and are owned here; later points only replace
    // their pictures.
    if (!mSourceView) {
        mSourceView = std::make_unique<QLabel>();
        mSourceView->setWindowTitle("src");
        mHistogramView = std::make_unique<QLabel>();
        mHistogramView->setWindowTitle("calcHist Demo");
    }
    mSourceView->setPixmap(QPixmap::fromImage(helper.debugFrameImage()));
    mSourceView->resize(helper.debugFrameImage().size());
    mSourceView->show();
    mHistogramView->setPixmap(QPixmap::fromImage(helper.debugHistogramImage()));
    mHistogramView->resize(helper.debugHistogramImage().size());
    mHistogramView->show();
}

void ProductCalibrationWidget::finishCalibration()
{
    clearScheduleBackground();
    appendLog("==== Calibration finish ====");
    for (int slot = 0; slot < mViewCount; ++slot) {
        if (!mViews[size_t(slot)])
            continue;
        CalibrationHelper &helper = *mViews[size_t(slot)]->calibrator;
        // Each taken slot is fitted from the points it gathered during the run.
        helper.fitCalibration();
        appendLog("\n[Info of device #" + QByteArray::number(slot) + "]");
        appendLog(fittedLineText("sigma", helper.gainSlope(), helper.gainIntercept()));
        appendLog(fittedLineText("delta", helper.offsetSlope(), helper.offsetIntercept()));
    }
    ui->progressBar->setValue(100);
    mTickTimer->stop();
    ui->button_start->setEnabled(true);
    mSampling = false;
    mRunning = false;
    // This tells the kit panels to stop recording, even when the last step was a rest.
    emit calibration_triggered(false);
    ui->button_start->setStyleSheet(QString());
    if (mSourceView) {
        // The windows are closed, not destroyed, so the next run reuses them.
        mSourceView->close();
        mHistogramView->close();
    }
}
