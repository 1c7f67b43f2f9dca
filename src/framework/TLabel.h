#pragma once
// A label that sizes itself to its text with its left edge fixed; an empty
// one is as wide as a space. A text colour of its own (the maker's blue) is
// lightened or darkened where the face it stands on would swallow it, as on
// a dark palette; where it reads well it is drawn as designed.

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QString>

class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TLabel(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);

protected:
    void changeEvent(QEvent* event) override;

private:
    void AdjustBounds();
    void KeepReadable();

    QColor designed_[QPalette::NColorGroups];
    QColor shown_[QPalette::NColorGroups];
};
