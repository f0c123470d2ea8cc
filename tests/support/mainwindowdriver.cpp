/*
 * Reaches the main window's widgets through the object names the forms give them, for tests that
 * act as a user. A lookup that finds nothing gives nullptr, an empty list, a '?' or false.
 */
#include "mainwindowdriver.h"

#include "mainwindow.h"
#include "tembraevkviewerwidget.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace tembratest {

QList<TembraEvkViewerWidget *> rowPanels(const MainWindow &window)
{
    QList<TembraEvkViewerWidget *> panels;
    // Panels are the widgets in the layout named horizontalLayout; items that are not panels, such
    // as spacers, are skipped.
    auto *row = window.findChild<QHBoxLayout *>(QStringLiteral("horizontalLayout"));
    if (!row)
        return panels;
    for (int i = 0; i < row->count(); ++i) {
        if (auto *panel = qobject_cast<TembraEvkViewerWidget *>(row->itemAt(i)->widget()))
            panels << panel;
    }
    return panels;
}

QString widgetButtons(const TembraEvkViewerWidget *panel)
{
    QString states;
    for (const char *name : {"toolButton_MoveWidgetLeft", "toolButton_CloseWidget", "toolButton_MoveWidgetRight"}) {
        const auto *button = panel->findChild<QToolButton *>(QLatin1String(name));
        // One character per button, left to right: '1' enabled, '0' disabled, '?' missing; a
        // disabled move-left with the other two enabled gives "011".
        states += !button ? QLatin1Char('?') : button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return states;
}

bool clickPanelButton(TembraEvkViewerWidget *panel, const QString &objectName)
{
    // QAbstractButton covers tool and push buttons alike.
    auto *button = panel->findChild<QAbstractButton *>(objectName);
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

QAction *windowAction(const MainWindow &window, const QString &objectName)
{
    return window.findChild<QAction *>(objectName);
}

QMenu *windowMenu(const MainWindow &window, const QString &objectName)
{
    return window.findChild<QMenu *>(objectName);
}

QStringList menuTexts(const QMenu *menu)
{
    QStringList texts;
    const QList<QAction *> actions = menu->actions();
    // Separators are menu actions too and appear as empty texts.
    for (const QAction *action : actions)
        texts << action->text();
    return texts;
}

} // namespace tembratest
