#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

/// A layout that places its items left to right and wraps to a new row when the next item
/// would cross the right edge, so its height depends on its width. Items keep their size
/// hint and sit at the top of their row. A spacing below 0 follows the parent's style.
/// GUI thread only.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit FlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int horizontalSpacing() const;
    int verticalSpacing() const;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QLayoutItem *takeAt(int index) override;

private:
    int doLayout(const QRect &rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric pm) const;
    int uniformMargin() const;

    QList<QLayoutItem *> m_items;
    int m_hSpace;
    int m_vSpace;
};
