#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace tembratest {

// Paint events a widget gets while this lives.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace tembratest
