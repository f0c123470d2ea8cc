// Takes the README's pictures of the program's own windows: the main window at its start size on
// each of the three kit profiles, the main window with one kit panel, the merged view of three
// kits, the calibration window after a short run and the register window after a read. The kits are simulators in this process on 127.0.0.1; the windows are
// driven through their own controls, as a user drives them, and grabbed once their frames are
// there. scripts/screenshots.sh runs it on a virtual X server.
//
//   tembra-screenshots OUTPUT_DIRECTORY

#include "displaymapping.h"
#include "kitsimulator.h"
#include "mainwindow.h"
#include "mergedimagewidget.h"
#include "panoramicimagelabel.h"
#include "productcalibrationwidget.h"
#include "recorder.h"
#include "registertestwidget.h"
#include "startup.h"
#include "tembraevk.h"
#include "tembraevkviewerwidget.h"
#include "thermogramviewerlabel.h"
#include "thermogramviewerwidget.h"
#include "viewerresources.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace libtembraqt5;

namespace {

// Generous: a loaded machine may take long for the first frames, but never this long.
constexpr int kWaitMs = 60000;
constexpr double kKitFps = 10.0;
// Taller than the start size, so the 160 x 120 picture shows at twice its size.
constexpr int kMainWindowHeight = 980;
// Between the start-size pictures.
constexpr int kGap = 12;
// The automatic display range of a new stream closes in on the scene over a few seconds.
constexpr int kSettleFrames = 40;

void complain(const QString &text)
{
    std::fprintf(stderr, "tembra-screenshots: %s\n", qPrintable(text));
}

// Waits until the condition holds; false, with a message naming what never came, after kWaitMs.
bool waitFor(const std::function<bool()> &condition, const QString &what)
{
    if (QTest::qWaitFor(condition, kWaitMs))
        return true;
    complain(QStringLiteral("gave up after %1 s waiting for %2").arg(kWaitMs / 1000).arg(what));
    return false;
}

template <typename T>
T *child(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found) {
        // A form that lost an object: nothing sensible can follow.
        complain(QStringLiteral("the window has no %1").arg(QLatin1String(name)));
        std::fflush(nullptr);
        std::_Exit(1);
    }
    return found;
}

// A click, with the focus a real click gives, so no field is left looking selected.
void click(QWidget *widget)
{
    if (widget->focusPolicy() & Qt::ClickFocus)
        widget->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(widget, Qt::LeftButton);
}

void retype(QLineEdit *line, const QString &text)
{
    line->setFocus();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
}

// Picks an entry with the arrow keys on the combo box, as a user can.
bool choose(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    if (index < 0)
        return false;
    combo->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < combo->count() && combo->currentIndex() != index; ++step)
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    return combo->currentText() == text;
}

bool save(QWidget *window, const QString &path)
{
    // Layouts and texts changed by the last results settle before the picture is taken.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QPixmap picture = window->grab();
    if (picture.isNull() || !picture.save(path, "PNG")) {
        complain(QStringLiteral("could not write %1").arg(path));
        return false;
    }
    std::printf("%s: %d x %d\n", qPrintable(path), picture.width(), picture.height());
    return true;
}

template <typename T>
T *topLevel()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *found = qobject_cast<T *>(widget))
            return found;
    }
    return nullptr;
}

// One simulated kit and the panel that shows it, with the count of results the panel received.
struct Kit
{
    tembrasim::KitSimulator sim;
    TembraEvkViewerWidget *panel = nullptr;
    int results = 0;
    Thermogram<float> last;
};

// The middle of the scene's hot disc (near 50 degrees Celsius, the panel's unit at start), or
// (-1, -1) when the frame shows none.
QPoint hotDisc(const Thermogram<float> &frame)
{
    double columns = 0, rows = 0;
    int count = 0;
    for (int r = 0; r < int(frame.height); ++r) {
        for (int c = 0; c < int(frame.width); ++c) {
            const float t = frame.data[size_t(r) * frame.width + size_t(c)];
            if (t > 40.0f && t < 60.0f) {
                columns += c;
                rows += r;
                ++count;
            }
        }
    }
    return count == 0 ? QPoint(-1, -1) : QPoint(int(columns / count), int(rows / count));
}

class Shooter
{
public:
    Shooter(const QString &outputDir, const QString &recordDir) : mOut(outputDir), mRecordDir(recordDir) {}
    ~Shooter();

    bool run();

private:
    bool startKit(Kit &kit, const char *profile);
    bool connectPanel(Kit &kit, TembraEvkViewerWidget *panel);
    bool waitForResults(const QList<Kit *> &kits, int count, const QString &what);
    QList<TembraEvkViewerWidget *> rowPanels() const;
    QAction *action(const char *name) const { return child<QAction>(mWindow.get(), name); }

    bool shootStartSizes();
    bool shootPanel();
    bool shootMerged();
    bool shootCalibration();
    bool shootRegisters();

    QDir mOut;
    QString mRecordDir;
    Kit mSmall, mLarge, mSquare; // 80 x 62, 160 x 120, 50 x 50
    std::unique_ptr<MainWindow> mWindow;
};

Shooter::~Shooter()
{
    // The panels and their controllers go before the kits they talk to.
    mWindow.reset();
}

bool Shooter::startKit(Kit &kit, const char *profile)
{
    if (!kit.sim.setProfile(QLatin1String(profile)) || !kit.sim.listenTcp(QHostAddress(QHostAddress::LocalHost), 0)) {
        complain(QStringLiteral("the simulated %1 kit did not start").arg(QLatin1String(profile)));
        return false;
    }
    kit.sim.setFps(kKitFps);
    return true;
}

QList<TembraEvkViewerWidget *> Shooter::rowPanels() const
{
    QList<TembraEvkViewerWidget *> panels;
    auto *row = child<QHBoxLayout>(mWindow.get(), "horizontalLayout");
    for (int i = 0; i < row->count(); ++i) {
        if (auto *panel = qobject_cast<TembraEvkViewerWidget *>(row->itemAt(i)->widget()))
            panels << panel;
    }
    return panels;
}

// "TCP/IP", the kit's address typed in, Connect; then waits until it streams and the panel shows
// the kit's identity.
bool Shooter::connectPanel(Kit &kit, TembraEvkViewerWidget *panel)
{
    kit.panel = panel;
    // No LAN search may leave this machine, should anything start one.
    LanKitFinder::Settings lan;
    lan.networkSource = [] { return QList<QHostAddress>(); };
    panel->setLanFinderSettings(lan);
    panel->setSerialPortSource([] { return QList<SerialPortEntry>(); });
    Kit *counted = &kit;
    QObject::connect(panel->controller(), &TembraEvk::newResultReady, panel,
                     [counted](const ThermogramProcessorResult &result) {
                         ++counted->results;
                         counted->last = result.thermogram;
                     });

    // A panel just added to the row is shown by the event loop.
    if (!waitFor([panel] { return panel->isVisible(); }, QStringLiteral("the new panel to show")))
        return false;
    if (!choose(child<QComboBox>(panel, "comboBox_Interface"), QStringLiteral("TCP/IP"))) {
        complain(QStringLiteral("the panel offers no TCP/IP"));
        return false;
    }
    retype(child<QLineEdit>(panel, "lineEdit_ipaddr"), kit.sim.tcpHostPort());
    click(child<QPushButton>(panel, "pushButton_Connect"));

    const QLabel *fps = child<QLabel>(panel, "label_FpsDisplay");
    const QGroupBox *controls = child<QGroupBox>(panel, "groupBox_TembraControls");
    if (!waitFor(
        [&] {
            return panel->isConnected() && kit.sim.isStreaming() && fps->text() != QLatin1String("N/A")
                && controls->title().contains(QLatin1String("FW"));
        },
        QStringLiteral("the panel to stream from %1").arg(kit.sim.tcpHostPort())))
        return false;

    return true;
}

bool Shooter::waitForResults(const QList<Kit *> &kits, int count, const QString &what)
{
    QList<int> targets;
    for (const Kit *kit : kits)
        targets << kit->results + count;
    return waitFor(
        [&] {
            for (int i = 0; i < kits.size(); ++i) {
                if (kits.at(i)->results < targets.at(i))
                    return false;
            }
            return true;
        },
        what);
}

bool Shooter::run()
{
    if (!shootStartSizes())
        return false;
    if (!startKit(mSmall, "80x62") || !startKit(mLarge, "160x120") || !startKit(mSquare, "50x50"))
        return false;
    mWindow = std::make_unique<MainWindow>();
    applyProgramSettings(mWindow.get());
    mWindow->show();
    if (!QTest::qWaitForWindowExposed(mWindow.get(), kWaitMs)) {
        complain(QStringLiteral("the main window was never shown"));
        return false;
    }
    mWindow->resize(mWindow->width(), kMainWindowHeight);
    return shootPanel() && shootMerged() && shootCalibration() && shootRegisters();
}

// A new main window at the size it starts with on a kit of each profile, side by side in one
// picture. Kits of their own, done with before the other pictures' kits start.
bool Shooter::shootStartSizes()
{
    QList<QPixmap> pictures;
    for (const char *profile : {"80x62", "160x120", "50x50"}) {
        Kit kit;
        if (!startKit(kit, profile))
            return false;
        MainWindow window; // goes before its kit
        applyProgramSettings(&window);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, kWaitMs)) {
            complain(QStringLiteral("a main window was never shown"));
            return false;
        }
        TembraEvkViewerWidget *panel = child<TembraEvkViewerWidget>(&window, "tembraevkviewer_Default");
        if (!connectPanel(kit, panel) || !waitForResults({&kit}, kSettleFrames, QStringLiteral("frames at the start size")))
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        pictures << window.grab();
        std::printf("start size on %s: %d x %d\n", profile, window.width(), window.height());
    }

    int width = kGap * (int(pictures.size()) - 1);
    int height = 0;
    for (const QPixmap &picture : qAsConst(pictures)) {
        width += picture.width();
        height = std::max(height, picture.height());
    }
    QPixmap row(width, height);
    row.fill(Qt::white);
    {
        QPainter painter(&row);
        int x = 0;
        for (const QPixmap &picture : qAsConst(pictures)) {
            painter.drawPixmap(x, 0, picture);
            x += picture.width() + kGap;
        }
    }
    const QString path = mOut.filePath(QStringLiteral("start.png"));
    if (!row.save(path, "PNG")) {
        complain(QStringLiteral("could not write %1").arg(path));
        return false;
    }
    std::printf("%s: %d x %d\n", qPrintable(path), row.width(), row.height());
    return true;
}

// The main window with its one panel on the 160 x 120 kit, another palette, a target clicked.
bool Shooter::shootPanel()
{
    const QList<TembraEvkViewerWidget *> panels = rowPanels();
    if (panels.size() != 1) {
        complain(QStringLiteral("the main window starts with %1 panels").arg(panels.size()));
        return false;
    }
    TembraEvkViewerWidget *panel = panels.first();
    if (!connectPanel(mLarge, panel) || !waitForResults({&mLarge}, 3, QStringLiteral("the first frames")))
        return false;

    auto *palette = child<QComboBox>(panel, "comboBox_ColorPalette");
    const QString wanted = QStringLiteral("PLASMA");
    if (palette->currentText() == wanted || !choose(palette, wanted)) {
        complain(QStringLiteral("the palette %1 could not be chosen (shown: %2)").arg(wanted, palette->currentText()));
        return false;
    }

    // The target goes where a user would put it: on the scene's hot disc. The display shows the
    // sensor upright and unmirrored, each pixel a block of the multiplier's size.
    ThermogramViewerLabel *image = panel->findChild<ThermogramViewerWidget *>()->imageLabel();
    const QPoint disc = hotDisc(mLarge.last);
    if (disc.x() < 0) {
        complain(QStringLiteral("the 160 x 120 kit's frame shows no hot disc"));
        return false;
    }
    const int m = int(std::max(image->windowMultiplier(), 1u));
    const QPoint block = DisplayMapping::displayBlockOf(disc, ROTATION_0, false, int(mLarge.last.width),
                                                        int(mLarge.last.height));
    QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, block * m + QPoint(m / 2, m / 2));
    if (image->targetX() < 0) {
        complain(QStringLiteral("the click on the image set no target"));
        return false;
    }
    const QGroupBox *atTarget = child<QGroupBox>(panel, "groupBox_ImageInfoAtTarget");
    const QLabel *value = child<QLabel>(panel, "label_ImageInfo");
    if (!waitForResults({&mLarge}, kSettleFrames, QStringLiteral("frames in the new palette"))
        || !waitFor(
            [&] {
                return atTarget->title().contains(QRegularExpression(QStringLiteral("\\(\\d+,\\d+\\)")))
                    && value->text().contains(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d")));
            },
            QStringLiteral("the temperature at the target")))
        return false;
    return save(mWindow.get(), mOut.filePath(QStringLiteral("panel.png")));
}

// Two more panels, one each side, on the 80 x 62 and 50 x 50 kits; the merged view of all three.
bool Shooter::shootMerged()
{
    action("action_AddToLeft")->trigger();
    action("action_AddToRight")->trigger();
    const QList<TembraEvkViewerWidget *> panels = rowPanels();
    if (panels.size() != 3 || panels.at(1) != mLarge.panel) {
        complain(QStringLiteral("adding panels left and right gave %1 panels").arg(panels.size()));
        return false;
    }
    if (!connectPanel(mSmall, panels.at(0)) || !connectPanel(mSquare, panels.at(2)))
        return false;

    action("action_ShowMerged")->trigger();
    auto *merged = topLevel<MergedImageWidget>();
    if (!merged || !merged->isVisible() || !QTest::qWaitForWindowExposed(merged, kWaitMs)) {
        complain(QStringLiteral("the merged view was not shown"));
        return false;
    }
    const int payloads[] = {10240, 39680, 5200};
    const QList<Kit *> kits = {&mSmall, &mLarge, &mSquare};
    if (!waitForResults(kits, 5, QStringLiteral("frames from all three kits"))
        || !waitFor(
            [&] {
                const QList<PanoramicImageLabel *> tiles = merged->imageLabels();
                if (tiles.size() != 3 || merged->resizeTimerId() != 0)
                    return false;
                for (int i = 0; i < 3; ++i) {
                    if (tiles.at(i)->getImage().isNull() || tiles.at(i)->getRawData().size() != payloads[i])
                        return false;
                }
                return true;
            },
            QStringLiteral("the merged view's three tiles")))
        return false;
    // Frames drawn at the tiles' settled size.
    if (!waitForResults(kits, kSettleFrames, QStringLiteral("frames at the merged view's size")))
        return false;
    return save(merged, mOut.filePath(QStringLiteral("merged.png")));
}

// A schedule of two short test steps and a rest, typed in; the run samples every kit at each tick.
bool Shooter::shootCalibration()
{
    action("action_ProductCalibration")->trigger();
    auto *calibration = topLevel<ProductCalibrationWidget>();
    if (!calibration || !calibration->isVisible() || !QTest::qWaitForWindowExposed(calibration, kWaitMs)) {
        complain(QStringLiteral("the calibration window was not shown"));
        return false;
    }
    calibration->setMessageShower([](const QString &text) { complain(QStringLiteral("calibration: ") + text); });
    // The run records on every panel: into this run's directory, the directory chooser's answer.
    for (Kit *kit : {&mSmall, &mLarge, &mSquare}) {
        if (kit->panel->recorder()->handleChosenDirectory(mRecordDir) != mRecordDir) {
            complain(QStringLiteral("the record directory %1 was not taken").arg(mRecordDir));
            return false;
        }
    }

    auto *schedule = child<QTableView>(calibration, "schedule_view");
    schedule->selectAll();
    click(child<QPushButton>(calibration, "button_remove_schedule"));
    const struct
    {
        const char *ta, *tbb, *seconds;
    } steps[] = {{"22", "50", "3"}, {"22", "50", "3"}};
    for (const auto &step : steps) {
        retype(child<QLineEdit>(calibration, "input_Ta"), QLatin1String(step.ta));
        retype(child<QLineEdit>(calibration, "input_Tbb"), QLatin1String(step.tbb));
        retype(child<QLineEdit>(calibration, "input_Time"), QLatin1String(step.seconds));
        click(child<QPushButton>(calibration, "button_add_schedule"));
    }
    retype(child<QLineEdit>(calibration, "input_Time"), QStringLiteral("1"));
    click(child<QPushButton>(calibration, "button_insertRest"));
    if (calibration->scheduleModel()->rowCount() != 3) {
        complain(QStringLiteral("the schedule has %1 rows, not 3").arg(calibration->scheduleModel()->rowCount()));
        return false;
    }

    // The run's one-second tick by hand, each after a fresh frame from every kit, on a step clock
    // that moves a second per tick: the run takes as long as the frames take, and no tick samples
    // the same frame twice.
    qint64 now = 0;
    calibration->setStepTimeSource([&now] { return now; });
    bool running = false;
    QObject::connect(calibration, &ProductCalibrationWidget::calibration_triggered, calibration,
                     [&running](bool status) { running = status; });
    click(child<QPushButton>(calibration, "button_start"));
    auto *timer = calibration->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    if (!timer || !timer->isActive()) {
        complain(QStringLiteral("the calibration run did not start"));
        return false;
    }
    timer->stop();
    const QList<Kit *> kits = {&mSmall, &mLarge, &mSquare};
    auto *log = child<QTextBrowser>(calibration, "log_view");
    for (int tick = 0; tick < 30 && !log->toPlainText().contains(QLatin1String("==== Calibration finish ====")); ++tick) {
        if (!waitForResults(kits, 1, QStringLiteral("frames for the calibration run")))
            return false;
        now += 1000;
        calibration->getFrameFromThermogram();
    }
    if (running || !log->toPlainText().contains(QLatin1String("==== Calibration finish ===="))) {
        complain(QStringLiteral("the calibration run did not finish"));
        return false;
    }
    for (int slot = 0; slot < 3; ++slot) {
        const CalibrationHelper *helper = calibration->calibrator(slot);
        if (!helper || helper->points().empty()) {
            complain(QStringLiteral("kit %1 gave the calibration no points").arg(slot));
            return false;
        }
    }
    // To the log's end, where the fitted lines are, as a user scrolls there.
    QTest::keyClick(log->verticalScrollBar(), Qt::Key_End);
    return save(calibration, mOut.filePath(QStringLiteral("calibration.png")));
}

// The 160 x 120 kit's register window, opened from its menu entry, after reading the emissivity.
bool Shooter::shootRegisters()
{
    auto *menu = child<QMenu>(mWindow.get(), "menuRegister_ReadWrite");
    QAction *entry = nullptr;
    const QList<QAction *> entries = menu->actions();
    for (QAction *candidate : entries) {
        if (candidate->text() == mLarge.panel->getPortName())
            entry = candidate;
    }
    if (!entry) {
        complain(QStringLiteral("no register entry for %1").arg(mLarge.panel->getPortName()));
        return false;
    }
    entry->trigger();
    RegisterTestWidget *registers = mLarge.panel->registerWindow();
    if (!registers->isVisible() || !QTest::qWaitForWindowExposed(registers, kWaitMs)) {
        complain(QStringLiteral("the register window was not shown"));
        return false;
    }
    constexpr int kEmissivity = RegisterTestWidget::kEmissivityRegister;
    retype(child<QLineEdit>(registers, "lineEdit_ReadAddress"), QString::number(kEmissivity, 16));
    click(child<QToolButton>(registers, "toolButton_Read"));
    const QString expected = QStringLiteral("%1").arg(mLarge.sim.registerValue(kEmissivity), 2, 16, QLatin1Char('0')).toUpper();
    const QLineEdit *value = child<QLineEdit>(registers, "lineEdit_ReadValue");
    if (!waitFor([&] { return value->text() == expected; },
                 QStringLiteral("the register read to show %1").arg(expected)))
        return false;
    return save(registers, mOut.filePath(QStringLiteral("registers.png")));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tembra-screenshots OUTPUT_DIRECTORY\n");
        return 2;
    }
    // As the program starts.
    cv::setNumThreads(1);
    initViewerResources();
    QApplication app(argc, argv);

    // The user's settings and record directory stay untouched: the palette choice and the
    // calibration's recordings go to a directory of this run.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        complain(QStringLiteral("no temporary directory"));
        return 1;
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    // The panels show the record directory the program would use; the calibration's recordings
    // are sent to this run's directory before they start.
    initRecordPath();

    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out)) {
        complain(QStringLiteral("cannot make %1").arg(out));
        return 1;
    }
    bool ok = false;
    {
        Shooter shooter(out, scratch.filePath(QStringLiteral("records")));
        ok = shooter.run();
    }
    return ok ? 0 : 1;
}
