#pragma once

#include <QAbstractTableModel>
#include <QJsonArray>

/// A role-based list of JSON objects with the members "id", "name" and "weight", for views
/// that read data by role name. Owned by its creator; GUI thread only. Changes only by a
/// whole model reset.
class JSONArrayModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole,
        NameRole,
        WeightRole,
    };

    explicit JSONArrayModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    /// Always 4: every column of a row carries the same role data.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void setJsonData(QJsonArray data);
    /// Makes attached views read everything again without a change of data.
    void doResetModel();

private:
    QJsonArray m_data;
};
