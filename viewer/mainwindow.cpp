/*
 * Keeps a row of kit panels (TembraEvkViewerWidget) in the form's horizontal layout, plus a
 * merged-image window and a calibration window that have no parent and so are top-level windows of
 * their own. Every panel, from the form or added later, goes through connectEvkWidget and gets one
 * tile in each of those windows. Adding, moving and closing panels keep each panel's move and
 * close buttons in line with its place in the row. The per-kit menus are rebuilt from the
 * connected panels on every connection change. A loaded ini file is read once, its problems are
 * shown in the status bar, and its values are sent to every panel, including ones added later.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "mergedimagewidget.h"
#include "panoramicimagelabel.h"
#include "productcalibrationwidget.h"
#include "readinifile.h"
#include "tembraevkviewerwidget.h"
#include "viewerlog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
// Longer paths keep only their last 55 characters behind "...": a 70-character path shows as 58
// characters.
constexpr int kMaxStatusPathLength = 55;
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), mIniFileChooser(&MainWindow::chooseIniFile)
{
    // Both must exist before connectEvkWidget runs, which connects the calibration window's signal
    // to each panel; the destructor deletes them itself.
    mMergedImageWidget = new MergedImageWidget(nullptr);
    mProductCalibrationWidget = new ProductCalibrationWidget(nullptr);

    ui->setupUi(this);
    // Held as a QPointer: evkWidgets and the move and close slots treat a null layout as an empty
    // row.
    mPanelLayout = ui->horizontalLayout;
    mDefaultEvkWidget = ui->tembraevkviewer_Default;

    // The form's panel gets the same wiring as panels added later.
    connectEvkWidget(ui->tembraevkviewer_Default);
    PanoramicImageLabel *mergedTile = mMergedImageWidget->defaultImageLabel();
    ui->tembraevkviewer_Default->connectPanoramicImageLabel(mergedTile);
    // registerViewer may return null when the calibration window has no view left; the panel then
    // gets no calibration tile.
    PanoramicImageLabel *calibrationTile = mProductCalibrationWidget->registerViewer(ui->tembraevkviewer_Default);
    if (calibrationTile)
        ui->tembraevkviewer_Default->connectPanoramicImageLabel(calibrationTile);

    // The two windows have no parent, so they close with this window only through this signal.
    connect(this, &MainWindow::closing, mMergedImageWidget, &QWidget::close);
    connect(this, &MainWindow::closing, mProductCalibrationWidget, &QWidget::close);

    // Builds the menus once before any connection change arrives, so the menus show the
    // placeholder entry until a kit connects.
    updateViewerMenus();

    // Neither the reduce-NETD mode nor the calibration run is offered to the user.
    ui->menuActions->removeAction(ui->action_ReduceNETD);
    ui->menuActions->removeAction(ui->action_ProductCalibration);

    // The ini path and problem labels are added to this bar on the first load.
    mStatusBar = new QStatusBar(this);
    setStatusBar(mStatusBar);
}

MainWindow::~MainWindow()
{
    // The panels go before the windows their tiles live in.
    const QList<TembraEvkViewerWidget *> panels = findChildren<TembraEvkViewerWidget *>();
    // The panels are found as children of this window, wherever they sit in the layout.
    for (TembraEvkViewerWidget *panel : panels)
        delete panel;
    // This deletes only the form's struct of pointers; the widgets it names are children of this
    // window.
    delete ui;
    delete mMergedImageWidget;
    delete mProductCalibrationWidget;
}

void MainWindow::setIniFileChooser(IniFileChooser chooser)
{
    // An empty chooser falls back to the file dialog, so mIniFileChooser is never empty when the
    // load action calls it.
    mIniFileChooser = chooser ? std::move(chooser) : IniFileChooser(&MainWindow::chooseIniFile);
}

QString MainWindow::chooseIniFile()
{
    QFileDialog dialog(nullptr);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("INI Files (*.ini)"));
    // Cancelling, or accepting with no file, gives an empty path, which the load action treats as
    // nothing to do.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QList<TembraEvkViewerWidget *> MainWindow::evkWidgets() const
{
    QList<TembraEvkViewerWidget *> panels;
    if (!mPanelLayout)
        return panels;
    // Walks the layout from left to right, so the first entry is the leftmost panel; items with no
    // widget or a widget that is not a panel are skipped.
    for (int i = 0; i < mPanelLayout->count(); ++i) {
        if (auto *panel = qobject_cast<TembraEvkViewerWidget *>(mPanelLayout->itemAt(i)->widget()))
            panels << panel;
    }
    return panels;
}

void MainWindow::connectEvkWidget(TembraEvkViewerWidget *widget)
{
    // Closing a panel, as closeEvent does, also deletes it.
    widget->setAttribute(Qt::WA_DeleteOnClose);
    connect(widget, &TembraEvkViewerWidget::widgetMoveLeft, this, &MainWindow::onEvkWidgetMoveLeft);
    connect(widget, &TembraEvkViewerWidget::widgetMoveRight, this, &MainWindow::onEvkWidgetMoveRight);
    connect(widget, &TembraEvkViewerWidget::widgetClose, this, &MainWindow::onEvkWidgetClose);
    connect(widget, &TembraEvkViewerWidget::evkConnectionStateChanged, this,
            &MainWindow::onTembraEvkViewerConnectionStateChanged);
    // A single trigger of this action, or of the calibration window's signal, reaches every wired
    // panel.
    connect(ui->action_ReduceNETD, &QAction::triggered, widget, &TembraEvkViewerWidget::reduceNETD_triggered);
    connect(mProductCalibrationWidget, &ProductCalibrationWidget::calibration_triggered, widget,
            &TembraEvkViewerWidget::calibration_triggered);
    // Every ini load reaches every wired panel through this signal.
    connect(this, &MainWindow::newIniParameters, widget, &TembraEvkViewerWidget::receiveIniParameters);
}

// Side 1 appends on the right; any other value inserts on the left.
void MainWindow::addEvkWidget(int side)
{
    auto *widget = new TembraEvkViewerWidget(ui->centralWidget);
    // Created without a parent; it is handed to the merged window on the side where the panel
    // goes.
    auto *mergedTile = new PanoramicImageLabel(nullptr);
    PanoramicImageLabel *calibrationTile = mProductCalibrationWidget->registerViewer(widget);
    if (!calibrationTile) {
        // Past four panels the calibration window has no view left; this tile is never shown.
        calibrationTile = new PanoramicImageLabel(widget);
        calibrationTile->hide();
    }
    // The tile starts with no text.
    calibrationTile->setText(QString());

    connectEvkWidget(widget);
    // The panels of the row took the loaded file's values; a new one takes them too, or it would
    // record, for one, with the header block whatever the file says.
    if (mIsIniLoaded)
        widget->receiveIniParameters(mIniParameters);
    widget->connectPanoramicImageLabel(mergedTile);
    widget->connectPanoramicImageLabel(calibrationTile);

    // Taken before the new panel is placed, so the first and last entries are the current ends of
    // the row.
    const QList<TembraEvkViewerWidget *> panels = evkWidgets();
    if (side == 1) {
        TembraEvkViewerWidget *currLastEvkWidget = panels.isEmpty() ? nullptr : panels.constLast();
        // With no panel in the row it logs and returns before placing the new panel or its merged
        // tile.
        if (!currLastEvkWidget) {
            qCWarning(lcViewer) << "[MainWindow::addEvkWidget] currLastEvkWidget is null";
            return;
        }
        // The new rightmost panel can move only left. The old last panel gains its right move and
        // its close button, which it lacked if it was alone.
        widget->setMoveWidgetLeftEnabled(true);
        widget->setMoveWidgetRightEnabled(false);
        widget->setCloseWidgetEnabled(true);
        currLastEvkWidget->setMoveWidgetRightEnabled(true);
        currLastEvkWidget->setCloseWidgetEnabled(true);
        // Stretch 0, appended at the end of the layout.
        mPanelLayout->addWidget(widget, 0);
        mMergedImageWidget->addImageLabelRight(mergedTile);
    } else {
        TembraEvkViewerWidget *currFirstEvkWidget = panels.isEmpty() ? nullptr : panels.constFirst();
        if (!currFirstEvkWidget) {
            qCWarning(lcViewer) << "[MainWindow::addEvkWidget] currFirstEvkWidget is null";
            return;
        }
        widget->setMoveWidgetLeftEnabled(false);
        widget->setMoveWidgetRightEnabled(true);
        widget->setCloseWidgetEnabled(true);
        currFirstEvkWidget->setMoveWidgetLeftEnabled(true);
        currFirstEvkWidget->setCloseWidgetEnabled(true);
        // Inserted at position 0; its merged tile goes to the left too, so the merged view keeps
        // the row's order.
        mPanelLayout->insertWidget(0, widget, 0);
        mMergedImageWidget->addImageLabelLeft(mergedTile);
    }
}

// Swaps the layout item at index with the one after it; moving left and moving right both come
// down to this swap.
void MainWindow::moveEvkWidget(int index)
{
    // Rejects the last item and any negative index, including -2 from a panel not found in the
    // layout; the count includes non-panel items.
    if (!mPanelLayout || index < 0 || index + 1 >= mPanelLayout->count())
        return;
    // For A B C and index 0: taking A leaves B C, and inserting it at 1 gives B A C.
    QLayoutItem *item = mPanelLayout->takeAt(index);
    mPanelLayout->insertItem(index + 1, item);

    // Resets every panel's buttons: only the leftmost cannot move left and only the rightmost
    // cannot move right.
    const QList<TembraEvkViewerWidget *> panels = evkWidgets();
    for (int i = 0; i < panels.size(); ++i) {
        panels.at(i)->setCloseWidgetEnabled(true);
        panels.at(i)->setMoveWidgetLeftEnabled(i != 0);
        panels.at(i)->setMoveWidgetRightEnabled(i != panels.size() - 1);
    }
}

void MainWindow::onEvkWidgetMoveLeft()
{
    // sender() is the panel whose button emitted; any other sender is dropped by the cast.
    auto *widget = qobject_cast<TembraEvkViewerWidget *>(sender());
    if (widget && mPanelLayout)
        moveEvkWidget(mPanelLayout->indexOf(widget) - 1);
}

void MainWindow::onEvkWidgetMoveRight()
{
    auto *widget = qobject_cast<TembraEvkViewerWidget *>(sender());
    if (widget && mPanelLayout) {
        const int index = mPanelLayout->indexOf(widget);
        if (index >= 0)
            moveEvkWidget(index);
    }
}

void MainWindow::onEvkWidgetClose()
{
    auto *widget = qobject_cast<TembraEvkViewerWidget *>(sender());
    // Ignores a panel that is no longer in the row, such as one whose close signal arrives a
    // second time.
    if (!widget || !mPanelLayout || mPanelLayout->indexOf(widget) < 0)
        return;
    // Takes the panel out of the layout without deleting it, so the list below already leaves it
    // out.
    mPanelLayout->removeWidget(widget);

    const QList<TembraEvkViewerWidget *> panels = evkWidgets();
    // The default moves to the leftmost remaining panel when the closed one was the default or the
    // default is already gone.
    if (!panels.isEmpty() && (widget == mDefaultEvkWidget || !mDefaultEvkWidget))
        mDefaultEvkWidget = panels.constFirst();
    // A lone panel has every button disabled, so the last panel cannot be closed.
    if (panels.size() == 1) {
        panels.constFirst()->setCloseWidgetEnabled(false);
        panels.constFirst()->setMoveWidgetLeftEnabled(false);
        panels.constFirst()->setMoveWidgetRightEnabled(false);
    } else if (panels.size() > 1) {
        panels.constFirst()->setMoveWidgetLeftEnabled(false);
        panels.constLast()->setMoveWidgetRightEnabled(false);
    }
    // Deferred because this slot runs inside the panel's own signal emission.
    widget->deleteLater();
}

// The arguments are ignored; every change rebuilds all menus from scratch.
void MainWindow::onTembraEvkViewerConnectionStateChanged(QString portName, bool isConnected)
{
    Q_UNUSED(portName)
    Q_UNUSED(isConnected)
    updateViewerMenus();
}

void MainWindow::updateViewerMenus()
{
    updateViewerMenu(ui->menuRotate_Display);
    updateViewerMenu(ui->menuFilp_Display);
    updateViewerMenu(ui->menuLife_Detection);
    updateViewerMenu(ui->menuRegister_ReadWrite);
    updateViewerMenu(ui->menuTest_Mode);
    updateViewerMenu(ui->menuDeadpixel_mode);
}

void MainWindow::updateViewerMenu(QMenu *menu)
{
    using PanelSlot = void (TembraEvkViewerWidget::*)();
    // Each menu maps to one panel slot; only the two mode menus also have a getter that gives
    // their entries a check state.
    PanelSlot slot = nullptr;
    bool (TembraEvkViewerWidget::*checked)() = nullptr;
    if (menu == ui->menuFilp_Display) {
        slot = &TembraEvkViewerWidget::flipImage;
    } else if (menu == ui->menuRotate_Display) {
        slot = &TembraEvkViewerWidget::rotateImage;
    } else if (menu == ui->menuLife_Detection) {
        slot = &TembraEvkViewerWidget::showLifeDetectionWindow;
    } else if (menu == ui->menuRegister_ReadWrite) {
        slot = &TembraEvkViewerWidget::showRegisterReadWriteMenu;
    } else if (menu == ui->menuTest_Mode) {
        slot = &TembraEvkViewerWidget::testMode;
        checked = &TembraEvkViewerWidget::getIsTestMode;
    } else if (menu == ui->menuDeadpixel_mode) {
        slot = &TembraEvkViewerWidget::deadPixelMode;
        checked = &TembraEvkViewerWidget::getIsDeadPixelMode;
    } else {
        // A menu not listed here is left untouched.
        return;
    }

    // Drops the previous entries before one entry is added per connected panel, in row order.
    menu->clear();
    const QList<TembraEvkViewerWidget *> panels = evkWidgets();
    for (TembraEvkViewerWidget *panel : panels) {
        if (!panel->isConnected())
            continue;
        // The entry's text is the panel's port name.
        QAction *entry = menu->addAction(panel->getPortName());
        // The panel is the receiver: once it is gone, its entry does nothing.
        connect(entry, &QAction::triggered, panel, slot);
        if (checked) {
            entry->setCheckable(true);
            // The check mark shows the panel's mode at the time of this rebuild.
            entry->setChecked((panel->*checked)());
        }
    }
    // Without any connected panel, a disabled placeholder keeps the menu from being empty.
    if (menu->isEmpty()) {
        QAction *none = menu->addAction(QStringLiteral("No Tembras Connected."));
        none->setEnabled(false);
    }
}

void MainWindow::on_action_AddToRight_triggered()
{
    addEvkWidget(1);
}

void MainWindow::on_action_AddToLeft_triggered()
{
    addEvkWidget(0);
}

void MainWindow::on_action_ShowMerged_triggered()
{
    mMergedImageWidget->show();
    // Clears only the minimized flag and keeps the others, so a minimized window is restored.
    mMergedImageWidget->setWindowState((mMergedImageWidget->windowState() & ~Qt::WindowMinimized)
                                       | Qt::WindowActive);
    mMergedImageWidget->activateWindow();
}

void MainWindow::on_action_ProductCalibration_triggered()
{
    mProductCalibrationWidget->show();
    mProductCalibrationWidget->activateWindow();
}

void MainWindow::on_action_LoadIniFile_triggered()
{
    // The chooser is the file dialog unless setIniFileChooser replaced it.
    const QString iniFilePath = mIniFileChooser();
    if (iniFilePath.isEmpty())
        return;
    qCDebug(lcViewer) << "iniFilePath: " << iniFilePath;

    const QFileInfo info(iniFilePath);
    if (!info.exists()) {
        qCWarning(lcViewer) << info.absoluteFilePath() << "not found in mainwindows!";
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Critical Error"),
                        QStringLiteral("CRITICAL ERROR!\nQtGuiTembra.ini not found within directory\n%1")
                            .arg(info.absolutePath()));
        box.exec();
        return;
    }

    // The path is stored under ini_file_path in the user's native settings before the file is
    // parsed, so a file with problems is remembered too.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvane"),
                    QStringLiteral("TembraEvkViewer"));
    store.setValue(QStringLiteral("ini_file_path"), iniFilePath);

    const QString statusText = iniFilePath.size() <= kMaxStatusPathLength
                                   ? iniFilePath
                                   : QStringLiteral("...") + iniFilePath.right(kMaxStatusPathLength);
    // The status widgets are made on the first load that gets this far and are reused on later
    // loads.
    if (!mIniPathLabel) {
        // The path and, below it and as wide as the window, what of the file was not usable.
        auto *iniStatus = new QWidget(mStatusBar);
        auto *rows = new QVBoxLayout(iniStatus);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        mIniPathLabel = new QLabel(iniStatus);
        mIniPathLabel->setMargin(5);
        rows->addWidget(mIniPathLabel);
        mIniProblemLabel = new QLabel(iniStatus);
        mIniProblemLabel->setObjectName(QStringLiteral("label_IniProblems"));
        mIniProblemLabel->setMargin(5);
        mIniProblemLabel->setWordWrap(true);
        mIniProblemLabel->setStyleSheet(QStringLiteral("QLabel { color : red; }"));
        mIniProblemLabel->hide();
        rows->addWidget(mIniProblemLabel);
        // Stretch 1 makes the two rows as wide as the status bar.
        mStatusBar->addWidget(iniStatus, 1);
    }
    mIniPathLabel->setText(statusText);

    QVector<IniProblem> problems;
    // readIniFile returns the values it could read and appends what it could not to problems.
    const libtembraqt5::IniParameters ini = readIniFile(iniFilePath, &problems);
    showIniProblems(problems);
    mIniParameters = ini;
    // Lets addEvkWidget pass these values to panels added after this load.
    mIsIniLoaded = true;
    emit newIniParameters(mIniParameters);
}

// A load goes on with what could be read, but the user sees what was not, below the file's
// path: how many keys and which, with the reason of each in the tool tip.
void MainWindow::showIniProblems(const QVector<IniProblem> &problems)
{
    // A clean load hides the problems left from an earlier one.
    if (problems.isEmpty()) {
        mIniProblemLabel->clear();
        mIniProblemLabel->setToolTip(QString());
        mIniProblemLabel->hide();
        return;
    }
    QStringList keys;
    QStringList lines;
    QStringList reasons;
    for (const IniProblem &problem : problems) {
        if (problem.key.isEmpty()) {
            lines << QString::number(problem.line);
            reasons << QStringLiteral("line %1: %2").arg(problem.line).arg(problem.reason);
        } else {
            keys << problem.key;
            reasons << problem.key + QStringLiteral(": ") + problem.reason;
        }
    }
    QStringList parts;
    if (!keys.isEmpty()) {
        const QString count = keys.size() == 1 ? QStringLiteral("1 key") : QStringLiteral("%1 keys").arg(keys.size());
        parts << count + QStringLiteral(" not usable: ") + keys.join(QStringLiteral(", "));
    }
    if (!lines.isEmpty())
        parts << (lines.size() == 1 ? QStringLiteral("line ") : QStringLiteral("lines ")) + lines.join(QStringLiteral(", "))
                     + QStringLiteral(" skipped");

    mIniProblemLabel->setText(parts.join(QStringLiteral("; ")));
    mIniProblemLabel->setToolTip(reasons.join(QLatin1Char('\n')));
    mIniProblemLabel->show();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closes the merged and calibration windows first.
    emit closing();
    // Every panel, not only the default one: each stops its kit's stream and recording and
    // closes its tool windows, so nothing keeps running without a window.
    const QPointer<TembraEvkViewerWidget> defaultWidget = mDefaultEvkWidget;
    QList<QPointer<TembraEvkViewerWidget>> others;
    const QList<TembraEvkViewerWidget *> panels = evkWidgets();
    for (TembraEvkViewerWidget *panel : panels) {
        if (panel != defaultWidget)
            others << panel;
    }
    if (defaultWidget)
        defaultWidget->close();
    for (const QPointer<TembraEvkViewerWidget> &panel : others) {
        if (panel)
            panel->close();
    }
    // Lets the main window close once every panel has been closed.
    event->accept();
}
