#pragma once

#include <QObject>

class QWidget;

// Gives labels whose texts change with every frame an opaque background of the very colour
// behind them. A new text then repaints the label alone: a transparent label has every frame
// and group box under it painted again first. The colour is read where the label sits (on
// show and after a move), so it stays the one the style paints there; the label's background
// must be of one colour, as inside a group box.
class OpaqueLabelBackground : public QObject
{
    Q_OBJECT
public:
    explicit OpaqueLabelBackground(QObject *parent = nullptr);

    // From now on; also at once when the label is on show.
    void keep(QWidget *label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void fillLikeBackdrop(QWidget *label);
};
