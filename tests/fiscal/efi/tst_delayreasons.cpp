// The reasons offered for a late fiscalisation.
#include "fiscal/efi/delayreasondialog.h"
#include "fiscal/efi/delayreasonmodel.h"

#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QtTest>

class TestDelayReasons : public QObject
{
    Q_OBJECT

private slots:
    void codesTextsAndIcons()
    {
        DelayReasonModel model;
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.columnCount(), 1);
        const QModelIndex row3 = model.index(3, 0);
        QCOMPARE(model.data(row3, Qt::EditRole).toString(), QStringLiteral("TECHNICALERROR"));
        QCOMPARE(model.data(row3).toString(), QStringLiteral("Desila se tehnička greška na naplatnom uređaju"));
        // Two missing pictures would compare equal: the expected one must be there.
        const QImage expected = QIcon(QStringLiteral(":/RES/Visa.png")).pixmap(16).toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(model.data(row3, Qt::DecorationRole).value<QIcon>().pixmap(16).toImage(), expected);
        for (int row = 0; row < 5; ++row) {
            QVERIFY(!model.data(model.index(row, 0), Qt::ToolTipRole).isValid());
            QVERIFY(!model.data(model.index(row, 0), Qt::EditRole + 1).isValid());
        }
        QVERIFY(!model.data(QModelIndex()).isValid());
        QVERIFY(!(model.flags(row3) & Qt::ItemIsEditable));
        QVERIFY(model.flags(row3) & Qt::ItemIsSelectable);

        QStringList codes;
        for (int row = 0; row < 5; ++row)
            codes << model.data(model.index(row, 0), Qt::EditRole).toString();
        QCOMPARE(codes, QStringList({ "NOINTERNET", "BOUNDBOOK", "SERVICE", "TECHNICALERROR", "BUSINESSNEEDS" }));
    }

    void dialogIsAForm()
    {
        DelayReasonDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
        QCOMPARE(dialog.findChildren<QRadioButton *>().size(), 5);
        QCOMPARE(
            dialog.findChild<QLabel *>("label_4")->text(),
            QStringLiteral("There is a temporary technical error at TCR side that prevents successful fiscalization."));
    }
};

QTEST_MAIN(TestDelayReasons)
#include "tst_delayreasons.moc"
