#pragma once

#include "db/synctabletemplate.h"

/// The configuration loader: builds the running system from tables `object` (what to
/// create), `object_connection` (how to wire it) and `object_property` (settings and
/// start-up calls). Also a table model whose rows are the loaded `object` rows, kept only as
/// the loaded configuration (no columns). A singleton of the main thread.
class ObjectModel : public SyncTableTemplate<Record>
{
    Q_OBJECT

public:
    static ObjectModel *instance();

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void loadTable();
    void loadConnections();
    void configureObjects();
    void initConfig(QObject *object);
    void initProperties(QObject *object);
    bool loadProperty(QObject *object, QString name, QVariant value);

    static QObject *newObject(const QString &className);

    /// The active mask from the command line (`ActiveMask::text`); rows load when their
    /// `active` shares a bit.
    static QString &active;
    /// Whether configuration strings still apply (until the updater moves them to rows).
    static bool loadConfig;
    static ObjectModel *one;

public slots:
    bool saveProperty(QObject *object, QString property, QVariant value);

private:
    explicit ObjectModel(QObject *parent = nullptr);
    static qlonglong activeMask();
};
