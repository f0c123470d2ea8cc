#pragma once

#include <QObject>

class QWidget;

// Gives labels whose texts change with every frame, or the group boxes around such labels, an
// opaque background of the very colour behind them. A new text then repaints the widget alone:
// under a transparent one every frame and group box is painted again first. The colour is read
// where the widget sits (on show and after a move), so it stays the one the style paints there;
// what lies behind the widget must be of one colour, as inside a group box.
class OpaqueBackground : public QObject
{
    Q_OBJECT
public:
    explicit OpaqueBackground(QObject *parent = nullptr);

    // From now on; also at once when the widget is on show.
    void keep(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void fillLikeBackdrop(QWidget *widget);
};
