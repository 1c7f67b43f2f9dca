#pragma once
// A status line: one text across its whole width, replaced by each new text
// and drawn at once. It keeps to the bottom edge of its parent, spanning its
// width, with a size grip at its right end. It is not a tab stop, but the
// arrow keys can bring the focus to it, which it then shows.

#include <QString>
#include <QWidget>

class QPainter;
class QSizeGrip;

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    const QString& Text() const { return text_; }
    void SetText(const QString& text);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PaintPanel(QPainter& painter) const;
    void FollowParent();
    void WatchParent();

    QString text_;
    QSizeGrip* grip_;
    QWidget* watched_ = nullptr;
};
