#pragma once

#include <QAbstractItemModel>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QStringList>

class QIODevice;

/// One node of a JSON tree: its key (member name, array position or "root"), the text of a
/// scalar value and its JSON type. Owns its children; not a QObject.
class QJsonTreeItem
{
public:
    explicit QJsonTreeItem(QJsonTreeItem *parent = nullptr);
    ~QJsonTreeItem();
    QJsonTreeItem(const QJsonTreeItem &) = delete;
    QJsonTreeItem &operator=(const QJsonTreeItem &) = delete;

    /// Takes ownership of `item`.
    void appendChild(QJsonTreeItem *item);
    QJsonTreeItem *child(int row) const;
    QJsonTreeItem *parent() const { return m_parent; }
    int childCount() const { return m_children.size(); }
    /// Position among the parent's children; 0 for the root.
    int row() const;

    void setKey(const QString &key) { m_key = key; }
    void setValue(const QString &value) { m_value = value; }
    void setType(QJsonValue::Type type) { m_type = type; }
    QString key() const { return m_key; }
    QString value() const { return m_value; }
    QJsonValue::Type type() const { return m_type; }

    /// A new subtree for `value` under `parent`, keyed "root"; its children get their keys
    /// and types, the caller sets those of the node it receives. The caller owns it.
    static QJsonTreeItem *load(const QJsonValue &value, QJsonTreeItem *parent = nullptr);

private:
    QString m_key;
    QString m_value;
    QJsonValue::Type m_type = QJsonValue::Null;
    QList<QJsonTreeItem *> m_children;
    QJsonTreeItem *m_parent;
};

/// Any JSON document as an editable two-column tree (key and value); `json()` writes the
/// edited tree back, every scalar as a string. Owned by its creator; GUI thread only.
class QJsonModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit QJsonModel(QObject *parent = nullptr);
    QJsonModel(const QString &fileName, QObject *parent = nullptr);
    QJsonModel(QIODevice *device, QObject *parent = nullptr);
    QJsonModel(const QByteArray &json, QObject *parent = nullptr);
    ~QJsonModel() override;

    /// False when the file cannot be opened or does not hold a JSON document.
    bool load(const QString &fileName);
    bool load(QIODevice *device);
    /// Replaces the tree inside a model reset; text that is not JSON keeps the old tree.
    bool loadJson(const QByteArray &json);
    QJsonDocument json() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QJsonTreeItem *item(const QModelIndex &index) const;
    static QJsonValue toJson(const QJsonTreeItem *item);

    QJsonTreeItem *m_root;
    QStringList m_headers;
};
