#pragma once

// Drives the main window and its kit panels the way a user does, through the objects the forms name.

#include <QList>
#include <QString>

class MainWindow;
class QAction;
class QMenu;
class TembraEvkViewerWidget;

namespace tembratest {

// The kit panels of the row, left to right.
QList<TembraEvkViewerWidget *> rowPanels(const MainWindow &window);

// The enabled state of a panel's move-left, close and move-right buttons, as "011" and so on.
QString widgetButtons(const TembraEvkViewerWidget *panel);

// Clicks one of the panel's buttons by object name; false when it does not exist.
bool clickPanelButton(TembraEvkViewerWidget *panel, const QString &objectName);

QAction *windowAction(const MainWindow &window, const QString &objectName);
QMenu *windowMenu(const MainWindow &window, const QString &objectName);

// Texts of a menu's entries, in order.
QStringList menuTexts(const QMenu *menu);

} // namespace tembratest
