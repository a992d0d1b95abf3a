#pragma once

#include <QLineEdit>
#include <QList>
#include <QVariant>

/// A line edit that can refuse chosen keys, so that the form around it acts on them (a
/// refused key press travels on to the parent widget), and that reports gaining and losing
/// the focus. Gaining the focus selects the whole text. GUI thread only.
class LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEdit(QWidget *parent = nullptr);

    QList<Qt::Key> ignoredKeys() const { return m_ignoredKeys; }

public slots:
    void setDouble(double value);
    void setInt(int value);
    void setVariant(QVariant value);
    void setBool(bool value);
    void addIgnoreKey(Qt::Key key);

signals:
    void focusOut();
    void focusIn();
    void mouseFocusIn();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QList<Qt::Key> m_ignoredKeys;
};
