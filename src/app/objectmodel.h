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

    /// Creates the objects of the active rows. Without the widget system (`--no-gui`) a
    /// configuration with a class that needs it (a window, a menu, the tray icon) creates
    /// nothing: `widgetClassWithoutGui` then names the first such class.
    void loadTable();
    void loadConnections();
    void configureObjects();
    void initConfig(QObject *object);
    void initProperties(QObject *object);
    bool loadProperty(QObject *object, QString name, QVariant value);

    static QObject *newObject(const QString &className);
    /// Whether objects of `className` need the widget system (a QApplication).
    static bool needsWidgets(const QString &className);
    /// The first class of the last `loadTable` that could not be made without the widget
    /// system; empty when there was none.
    QString widgetClassWithoutGui() const { return m_widgetClassWithoutGui; }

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

    QString m_widgetClassWithoutGui;
};
