#pragma once

#include "iniparameters.h"
#include "iniproblem.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

#include <functional>

class QCloseEvent;
class QHBoxLayout;
class QLabel;
class QMenu;
class QStatusBar;
class MergedImageWidget;
class ProductCalibrationWidget;
class TembraEvkViewerWidget;

namespace Ui {
class MainWindow;
}

// The program's main window: a row of kit panels (TembraEvkViewerWidget), the Actions menu with
// its per-kit menus, the merged view (MergedImageWidget) and the calibration window
// (ProductCalibrationWidget), and the loading of ini files.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Where "Load .ini file" asks for the file: the chosen path, or an empty text when the user
    // cancels. The default runs the file dialog.
    using IniFileChooser = std::function<QString()>;
    void setIniFileChooser(IniFileChooser chooser);

signals:
    void newIniParameters(libtembraqt5::IniParameters ini);
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_action_AddToRight_triggered();
    void on_action_AddToLeft_triggered();
    void on_action_ShowMerged_triggered();
    void on_action_LoadIniFile_triggered();
    void on_action_ProductCalibration_triggered();
    void onEvkWidgetMoveLeft();
    void onEvkWidgetMoveRight();
    void onEvkWidgetClose();
    void onTembraEvkViewerConnectionStateChanged(QString portName, bool isConnected);

private:
    void addEvkWidget(int side);
    void connectEvkWidget(TembraEvkViewerWidget *widget);
    void moveEvkWidget(int index);
    void updateViewerMenus();
    void updateViewerMenu(QMenu *menu);
    QList<TembraEvkViewerWidget *> evkWidgets() const;
    static QString chooseIniFile();
    void showIniProblems(const QVector<IniProblem> &problems);

    Ui::MainWindow *ui;
    MergedImageWidget *mMergedImageWidget = nullptr;
    ProductCalibrationWidget *mProductCalibrationWidget = nullptr;
    libtembraqt5::IniParameters mIniParameters;
    QPointer<QHBoxLayout> mPanelLayout;
    QStatusBar *mStatusBar = nullptr;
    QLabel *mIniPathLabel = nullptr;
    // What of the last loaded file could not be used as it stands, below the path; hidden when all was.
    QLabel *mIniProblemLabel = nullptr;
    // Whether mIniParameters holds a loaded file, which panels added later receive too.
    bool mIsIniLoaded = false;
    QPointer<TembraEvkViewerWidget> mDefaultEvkWidget;
    IniFileChooser mIniFileChooser;
};
