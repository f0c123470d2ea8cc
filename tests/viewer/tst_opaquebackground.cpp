// Labels and group boxes given an opaque background of the colour behind them: the window looks
// the same, and a new text repaints no more than the widget given it.

#include "opaquebackground.h"
#include "paintcount.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

using tembratest::PaintCount;

namespace {

// A window with a label at the given depth of group boxes (0: on the window itself).
struct Nest
{
    QWidget window;
    QWidget *innermost = &window;
    QLabel *label = nullptr;

    Nest(int boxes, QFrame::Shape frame)
    {
        for (int i = 0; i < boxes; ++i) {
            auto *box = new QGroupBox(QStringLiteral("Box %1").arg(i), innermost);
            (new QVBoxLayout(innermost))->addWidget(box);
            innermost = box;
        }
        label = new QLabel(QStringLiteral("21.5°C"), innermost);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(frame);
        label->setFrameShadow(QFrame::Sunken);
        (new QVBoxLayout(innermost))->addWidget(label);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

class TestOpaqueBackground : public QObject
{
    Q_OBJECT
private slots:
    void looksTheSame_data();
    void looksTheSame();
    void newTextRepaintsTheLabelAlone_data();
    void newTextRepaintsTheLabelAlone();
    void colourFollowsAMove();
    void boxInABox();
};

void TestOpaqueBackground::looksTheSame_data()
{
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("frame");
    QTest::newRow("on the window") << 0 << int(QFrame::NoFrame);
    QTest::newRow("in a box") << 1 << int(QFrame::NoFrame);
    QTest::newRow("in a box in a box") << 2 << int(QFrame::NoFrame);
    QTest::newRow("framed, in a box") << 1 << int(QFrame::Panel);
}

void TestOpaqueBackground::looksTheSame()
{
    QFETCH(int, boxes);
    QFETCH(int, frame);
    Nest nest(boxes, QFrame::Shape(frame));
    const QImage before = nest.window.grab().toImage();
    OpaqueBackground background;
    background.keep(nest.label);
    QVERIFY(nest.label->autoFillBackground());
    QCOMPARE(nest.window.grab().toImage(), before);
    nest.label->setText(QStringLiteral("22.0°C"));
    nest.label->setText(QStringLiteral("21.5°C"));
    QCOMPARE(nest.window.grab().toImage(), before);
}

void TestOpaqueBackground::newTextRepaintsTheLabelAlone_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("boxRepainted");
    QTest::newRow("kept") << true << false;
    QTest::newRow("transparent") << false << true;
}

void TestOpaqueBackground::newTextRepaintsTheLabelAlone()
{
    QFETCH(bool, kept);
    QFETCH(bool, boxRepainted);
    Nest nest(1, QFrame::NoFrame);
    OpaqueBackground background;
    if (kept)
        background.keep(nest.label);
    QCoreApplication::sendPostedEvents();
    PaintCount box(nest.innermost);
    PaintCount label(nest.label);
    nest.label->setText(QStringLiteral("22.0°C"));
    QTRY_COMPARE_WITH_TIMEOUT(label.count, 1, 30000);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(box.count > 0, boxRepainted);
}

// A label over the window beside a group box, or over the box.
struct BoxAndLabel
{
    QWidget window;
    QGroupBox *box = new QGroupBox(QStringLiteral("Box"), &window);
    QLabel *label = new QLabel(QStringLiteral("21.5°C"), &window);

    explicit BoxAndLabel(const QPoint &labelAt)
    {
        box->setGeometry(150, 0, 150, 200);
        label->setGeometry(QRect(labelAt, QSize(100, 30)));
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// Moved from the window onto a group box, the label takes the box's colour.
void TestOpaqueBackground::colourFollowsAMove()
{
    const QPoint onBox(180, 80);
    BoxAndLabel transparent(onBox);
    const QImage expected = transparent.window.grab().toImage();

    BoxAndLabel kept(QPoint(10, 80));
    OpaqueBackground background;
    background.keep(kept.label);
    const QColor onWindow = kept.label->palette().color(QPalette::Window);
    kept.label->move(onBox);
    QVERIFY(kept.label->autoFillBackground());
    QVERIFY(kept.label->palette().color(QPalette::Window) != onWindow);
    QCOMPARE(kept.window.grab().toImage(), expected);
}

// The inner box kept: it looks the same, and a new text of its label leaves the outer box alone.
void TestOpaqueBackground::boxInABox()
{
    Nest nest(2, QFrame::NoFrame);
    const QImage before = nest.window.grab().toImage();
    OpaqueBackground background;
    background.keep(nest.innermost);
    QVERIFY(nest.innermost->autoFillBackground());
    QCOMPARE(nest.window.grab().toImage(), before);
    QCoreApplication::sendPostedEvents();
    PaintCount outer(nest.innermost->parentWidget());
    PaintCount inner(nest.innermost);
    nest.label->setText(QStringLiteral("22.0°C"));
    QTRY_COMPARE_WITH_TIMEOUT(inner.count, 1, 30000);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(outer.count, 0);
}

QTEST_MAIN(TestOpaqueBackground)
#include "tst_opaquebackground.moc"
