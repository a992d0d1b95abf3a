#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QString>

/// The tax groups as a fiscal device reports them: one row per group with its letter, its
/// percentage and an optional label. Ids 0 to 63 are group indexes (0 is "A"); 64 and above
/// are the letter's own character code. Every fiscal printer owns one, filled by its driver;
/// one process-wide table (`instance`) serves the Serbian fiscal device and the tax mapping
/// form. Nothing is stored. No lock: used on the thread of its owner.
class FiscalTaxModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit FiscalTaxModel(QObject *parent = nullptr);

    static FiscalTaxModel *instance();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// The letter a group id shows as.
    static QChar letter(int id);

public slots:
    /// One row per rate, the rate at position i under id i; labels stay.
    void setTaxList(QList<double> data);
    void resetModel();
    /// Adds a row, or changes the percentage (not the label) of an existing one.
    void insert(int id, double percent, QString name = QString());
    void clear();
    /// The percentage of `id`, 0 when none is stored.
    double value(int id) const;

private:
    QList<int> m_ids;
    QMap<int, double> m_percents;
    QMap<int, QString> m_labels;
};
