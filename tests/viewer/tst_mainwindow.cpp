// The main window's row of kit panels and its menus, driven through the real actions and buttons.
#include "logcapture.h"
#include "mainwindow.h"
#include "mainwindowdriver.h"
#include "panelfixture.h"
#include "mergedimagewidget.h"
#include "panoramicimagelabel.h"
#include "productcalibrationwidget.h"
#include "tembraevkviewerwidget.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tembratest;

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    PrivateSettings mSettings; // user settings stores in a folder of the test
    QHash<TembraEvkViewerWidget *, int> mTags;
    int mNextTag = 0;

    // Names every panel the first time it is seen, in the order they appear.
    QString rowTags(const MainWindow &window)
    {
        QStringList tags;
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        for (TembraEvkViewerWidget *panel : panels) {
            if (!mTags.contains(panel))
                mTags.insert(panel, mNextTag++);
            tags << QString::number(mTags.value(panel));
        }
        return tags.join(QLatin1Char(' '));
    }

    static QString rowButtons(const MainWindow &window)
    {
        QStringList states;
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        for (const TembraEvkViewerWidget *panel : panels)
            states << widgetButtons(panel);
        return states.join(QLatin1Char(' '));
    }

    // The window of that type among the top-level windows (the merged view, the calibration window).
    template <typename T>
    static T *topLevelWindow()
    {
        const QWidgetList all = QApplication::topLevelWidgets();
        for (QWidget *w : all) {
            if (auto *found = qobject_cast<T *>(w))
                return found;
        }
        return nullptr;
    }

    // The merged view's tiles in order, named by the panel each follows: every panel turns its
    // display as many quarter turns as its name, and its tile turns with it.
    QString tileTags(const MainWindow &window)
    {
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        for (TembraEvkViewerWidget *panel : panels) {
            for (int turn = 0; turn < mTags.value(panel); ++turn)
                panel->rotateImage();
        }
        QStringList tags;
        const QList<PanoramicImageLabel *> tiles = topLevelWindow<MergedImageWidget>()->imageLabels();
        for (const PanoramicImageLabel *tile : tiles)
            tags << QString::number(int(tile->getRotation()));
        return tags.join(QLatin1Char(' '));
    }

    static void settleDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        mTags.clear();
        mNextTag = 0;
    }

    void cleanup() { settleDeletes(); }

    void formObjects()
    {
        MainWindow window;
        QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window.size(), QSize(420, 784));
        QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));
        auto *row = window.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
        QVERIFY(row);
        QCOMPARE(row->spacing(), 2);
        QCOMPARE(row->contentsMargins(), QMargins(2, 2, 2, 2));
        QCOMPARE(row->parentWidget()->objectName(), QStringLiteral("centralWidget"));
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        QCOMPARE(panels.size(), 1);
        QCOMPARE(panels.first()->objectName(), QStringLiteral("tembraevkviewer_Default"));
        // No minimum of its own, which would let the row squeeze it below what its layout
        // needs: its layout asks for whole texts and a whole picture, more than 416 x 661.
        QCOMPARE(panels.first()->minimumSize(), QSize(0, 0));
        QCOMPARE(panels.first()->minimumSizeHint().expandedTo(QSize(416, 661)), panels.first()->minimumSizeHint());
        QVERIFY(window.statusBar());

        QAction *merged = windowAction(window, QStringLiteral("action_ShowMerged"));
        QVERIFY(merged);
        QCOMPARE(merged->text(), QStringLiteral("Show Merged "));
        QCOMPARE(merged->iconText(), QStringLiteral("Show Merged"));
        QCOMPARE(merged->toolTip(), QStringLiteral("a.k.a. Panoramic View"));
        QVERIFY(windowAction(window, QStringLiteral("action_ReduceNETD"))->isCheckable());
        QVERIFY(!windowAction(window, QStringLiteral("action_ProductCalibration"))->isCheckable());
        QVERIFY(!windowAction(window, QStringLiteral("action_LoadIniFile"))->isCheckable());

        // Reduce NETD and Product Calibration are taken out of the menu.
        QCOMPARE(menuTexts(windowMenu(window, QStringLiteral("menuActions"))),
                 QStringList({"Show Merged ", "Add New Viewer", "Filp Display", "Rotate Display", "Life Detection",
                              "Register Read/Write", "Test Mode", "Deadpixel Mode", "Load .ini file"}));
        QCOMPARE(menuTexts(windowMenu(window, QStringLiteral("menu_AddNewViewer"))),
                 QStringList({"Add to right", "Add to left"}));
        const QList<QAction *> bar = window.menuBar()->actions();
        QCOMPARE(bar.size(), 1);
        QCOMPARE(bar.first()->text(), QStringLiteral("Actions"));
    }

    // Operations: R and L add on the right or left; Cn, Ln and Rn click close, move left or
    // move right on the panel at index n. Panels are named 0, 1, ... in the order they appear.
    void row_data()
    {
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("buttons"); // move left, close, move right per panel

        QTest::newRow("start") << QStringList() << "0" << "000";
        QTest::newRow("add to right twice") << QStringList({"R", "R"}) << "0 1 2" << "011 111 110";
        QTest::newRow("add to left") << QStringList({"L"}) << "1 0" << "011 110";
        QTest::newRow("add to left twice") << QStringList({"L", "L"}) << "2 1 0" << "011 111 110";
        QTest::newRow("right then left") << QStringList({"R", "L"}) << "2 0 1" << "011 111 110";
        QTest::newRow("close down to one") << QStringList({"R", "R", "C0", "C0"}) << "2" << "000";
        QTest::newRow("close the last") << QStringList({"R", "R", "C2"}) << "0 1" << "011 110";
        QTest::newRow("close the middle") << QStringList({"R", "R", "C1"}) << "0 2" << "011 110";
        QTest::newRow("close the first") << QStringList({"R", "R", "C0"}) << "1 2" << "011 110";
        QTest::newRow("move right") << QStringList({"R", "R", "R0"}) << "1 0 2" << "011 111 110";
        QTest::newRow("move left") << QStringList({"R", "R", "L2"}) << "0 2 1" << "011 111 110";
        QTest::newRow("move to the end and back") << QStringList({"R", "R", "R0", "R1", "L2"}) << "1 0 2"
                                                  << "011 111 110";
        // The ends stay disabled, so a click there changes nothing.
        QTest::newRow("click disabled move left") << QStringList({"R", "L0"}) << "0 1" << "011 110";
        QTest::newRow("click disabled close") << QStringList({"C0"}) << "0" << "000";
        QTest::newRow("close after moving") << QStringList({"R", "R", "R0", "C1"}) << "1 2" << "011 110";
    }

    void row()
    {
        QFETCH(QStringList, operations);
        QFETCH(QString, order);
        QFETCH(QString, buttons);

        MainWindow window;
        window.show();
        rowTags(window);
        for (const QString &op : operations) {
            if (op == QLatin1String("R")) {
                windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
            } else if (op == QLatin1String("L")) {
                windowAction(window, QStringLiteral("action_AddToLeft"))->trigger();
            } else {
                const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
                const int index = op.mid(1).toInt();
                QVERIFY(index < panels.size());
                const QString button = op.at(0) == QLatin1Char('C')   ? QStringLiteral("toolButton_CloseWidget")
                                       : op.at(0) == QLatin1Char('L') ? QStringLiteral("toolButton_MoveWidgetLeft")
                                                                      : QStringLiteral("toolButton_MoveWidgetRight");
                QVERIFY(clickPanelButton(panels.at(index), button));
                settleDeletes();
            }
            rowTags(window);
        }
        QCOMPARE(rowTags(window), order);
        QCOMPARE(rowButtons(window), buttons);
        QVERIFY(mNextTag <= 4); // a quarter turn per name tells four panels apart
        QCOMPARE(tileTags(window), order);
        // Only panels of the row are left.
        QCOMPARE(window.findChildren<TembraEvkViewerWidget *>().size(), order.count(QLatin1Char(' ')) + 1);
    }

    void closedPanelIsDeletedAndItsToolWindowsClose()
    {
        MainWindow window;
        window.show();
        windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        QPointer<TembraEvkViewerWidget> second = rowPanels(window).at(1);
        QSignalSpy closed(second.data(), &TembraEvkViewerWidget::widgetClose);
        QVERIFY(clickPanelButton(second, QStringLiteral("toolButton_CloseWidget")));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(rowPanels(window).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 30000);
    }

    void defaultPanelHandOver()
    {
        MainWindow window;
        window.show();
        windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        QCOMPARE(panels.first()->objectName(), QStringLiteral("tembraevkviewer_Default"));
        // Move the form's panel to the middle, then close it: the row's first panel takes over.
        QVERIFY(clickPanelButton(panels.at(0), QStringLiteral("toolButton_MoveWidgetRight")));
        QCOMPARE(rowPanels(window).at(1), panels.at(0));
        QVERIFY(clickPanelButton(panels.at(0), QStringLiteral("toolButton_CloseWidget")));
        settleDeletes();
        const QList<TembraEvkViewerWidget *> left = rowPanels(window);
        QCOMPARE(left.size(), 2);
        QCOMPARE(left.at(0), panels.at(1));

        // Move the new default panel away from the front: it still closes first.
        QVERIFY(clickPanelButton(left.at(0), QStringLiteral("toolButton_MoveWidgetRight")));
        QCOMPARE(rowPanels(window).at(1), panels.at(1));

        QStringList closeOrder;
        for (TembraEvkViewerWidget *panel : left) {
            const QString name = panel == panels.at(1) ? QStringLiteral("first") : QStringLiteral("other");
            connect(panel, &TembraEvkViewerWidget::widgetClose, this, [&closeOrder, name] { closeOrder << name; });
        }
        QVERIFY(window.close());
        // The new default panel closes first, and no panel is left running.
        QCOMPARE(closeOrder, QStringList({"first", "other"}));
        QVERIFY(rowPanels(window).isEmpty());
    }

    void perKitMenusWithoutKits()
    {
        MainWindow window;
        windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        for (const char *name : {"menuFilp_Display", "menuRotate_Display", "menuLife_Detection",
                                 "menuRegister_ReadWrite", "menuTest_Mode", "menuDeadpixel_mode"}) {
            QMenu *menu = windowMenu(window, QLatin1String(name));
            QVERIFY2(menu, name);
            QCOMPARE(menuTexts(menu), QStringList({"No Tembras Connected."}));
            QVERIFY(!menu->actions().first()->isEnabled());
        }
    }

    void removedActionsStayConnected()
    {
        MainWindow window;
        windowAction(window, QStringLiteral("action_AddToLeft"))->trigger();
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        QSignalSpy first(panels.at(0), &TembraEvkViewerWidget::reduceNETDEnable);
        QSignalSpy second(panels.at(1), &TembraEvkViewerWidget::reduceNETDEnable);
        windowAction(window, QStringLiteral("action_ReduceNETD"))->trigger();
        QCOMPARE(first.count(), 1);
        QCOMPARE(second.count(), 1);

        auto *calibration = qobject_cast<ProductCalibrationWidget *>(
            [] {
                const QWidgetList all = QApplication::topLevelWidgets();
                for (QWidget *w : all) {
                    if (qobject_cast<ProductCalibrationWidget *>(w))
                        return w;
                }
                return static_cast<QWidget *>(nullptr);
            }());
        QVERIFY(calibration);
        QVERIFY(!calibration->isVisible());
        windowAction(window, QStringLiteral("action_ProductCalibration"))->trigger();
        QVERIFY(calibration->isVisible());
        window.close();
        QVERIFY(!calibration->isVisible());
    }

    void showMerged()
    {
        MainWindow window;
        window.show();
        MergedImageWidget *merged = topLevelWindow<MergedImageWidget>();
        QVERIFY(merged);
        QVERIFY(!merged->isVisible());
        merged->showMinimized();
        windowAction(window, QStringLiteral("action_ShowMerged"))->trigger();
        QVERIFY(merged->isVisible());
        QVERIFY(!(merged->windowState() & Qt::WindowMinimized));
        window.close();
        QVERIFY(!merged->isVisible());
    }

    // Panels past the fourth get no calibration view; their spare tile is wired but never shown.
    void fivePanels()
    {
        MainWindow window;
        window.show();
        for (int i = 0; i < 4; ++i)
            windowAction(window, QStringLiteral("action_AddToRight"))->trigger();
        const QList<TembraEvkViewerWidget *> panels = rowPanels(window);
        QCOMPARE(panels.size(), 5);
        for (int i = 0; i < 4; ++i)
            QVERIFY(panels.at(i)->findChildren<PanoramicImageLabel *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        const QList<PanoramicImageLabel *> spare =
            panels.at(4)->findChildren<PanoramicImageLabel *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(spare.size(), 1);
        // The four calibration views went to the first four panels; the added ones lost their text.
        ProductCalibrationWidget *calibration = topLevelWindow<ProductCalibrationWidget>();
        QVERIFY(calibration);
        QCOMPARE(calibration->findChild<PanoramicImageLabel *>(QStringLiteral("label_Image_1"))->text(),
                 QStringLiteral("Default Image Label"));
        for (const char *name : {"label_Image_2", "label_Image_3", "label_Image_4"})
            QVERIFY2(calibration->findChild<PanoramicImageLabel *>(QLatin1String(name))->text().isEmpty(), name);
        QVERIFY(!spare.first()->isVisible());
        QVERIFY(spare.first()->text().isEmpty());

        // The spare tile follows its panel like any other tile, and goes with it.
        QSignalSpy turned(panels.at(4), &TembraEvkViewerWidget::thermogramRotate);
        panels.at(4)->rotateImage();
        QCOMPARE(turned.count(), 1);
        QPointer<PanoramicImageLabel> spareTile = spare.first();
        QVERIFY(clickPanelButton(panels.at(4), QStringLiteral("toolButton_CloseWidget")));
        QTRY_VERIFY_WITH_TIMEOUT(spareTile.isNull(), 30000);
        QCOMPARE(rowButtons(window), QStringLiteral("011 111 111 110"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
