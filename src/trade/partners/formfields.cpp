/*
 * Connects the partner forms' combo boxes to the shared place models and translates between rows
 * and ids. showPlaces displays the name column, while selectId and currentId read column 0 of the
 * same row, so the models must be set before an id is chosen.
 */
#include "trade/partners/formfields.h"

#include "trade/partners/citymodel.h"
#include "trade/partners/countrymodel.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace FormFields {

bool selectId(QComboBox *combo, int id)
{
    const QAbstractItemModel *model = combo->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // A cell that is no number reads as 0, so a search for 0 can stop at such a row.
        if (model->index(row, 0).data(Qt::DisplayRole).toInt() == id) {
            combo->setCurrentIndex(row);
            return true;
        }
    }
    return false;
}

int currentId(const QComboBox *combo)
{
    const int row = combo->currentIndex();
    if (row < 0)
        return 0;
    return combo->model()->index(row, 0).data(Qt::DisplayRole).toInt();
}

void showPlaces(QComboBox *city, QComboBox *country)
{
    city->setModel(CityModel::instance());
    city->setModelColumn(1);
    country->setModel(CountryModel::instance());
    country->setModelColumn(1);
}

void fitThreeLines(QPlainTextEdit *box)
{
    // The street, the number and a remark: the box neither grows nor scrolls for them.
    const QTextDocument *document = box->document();
    const QMargins margins = box->contentsMargins();
    // With a line spacing of 16, a frame of 1 and a document margin of 4 this gives 48 + 10 = 58,
    // plus the contents margins.
    box->setFixedHeight(int(3 * QFontMetrics(document->defaultFont()).lineSpacing()
                            + 2 * (box->frameWidth() + document->documentMargin()) + margins.top()
                            + margins.bottom()));
}

} // namespace FormFields
