/*
 * Checks that initViewerResources registers the viewer images so that each one opens uncompressed,
 * reads whole and decodes, and that the centre pixel of the red record image is strongly red.
 */
#include "viewerresources.h"

#include <QFile>
#include <QImage>
#include <QResource>
#include <QtTest>

class TestViewerResources : public QObject
{
    Q_OBJECT
private slots:
    // Registration has to run once before any row opens a ":/images" path, or every resource
    // lookup fails.
    void initTestCase() { initViewerResources(); }

    void imageEntries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("icon") << ":/images/icon.ico";
        QTest::newRow("record black") << ":/images/rec_black.png";
        QTest::newRow("record red") << ":/images/rec_red.png";
    }

    // Stored as they are, read whole, and decodable.
    void imageEntries()
    {
        QFETCH(QString, path);
        const QResource resource(path);
        QVERIFY(resource.isValid());
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The byte count read through QFile has to equal the size the resource reports.
        QCOMPARE(file.readAll().size(), static_cast<int>(resource.uncompressedSize()));
        QVERIFY(!QImage(path).isNull());
    }

    void recordingImageIsRed()
    {
        const QImage red(QStringLiteral(":/images/rec_red.png"));
        const QColor centre = red.pixelColor(red.width() / 2, red.height() / 2);
        // The centre is taken as red only when red is high and green stays low.
        QVERIFY(centre.red() > 150 && centre.green() < 80);
    }
};

QTEST_GUILESS_MAIN(TestViewerResources)
#include "tst_viewerresources.moc"
