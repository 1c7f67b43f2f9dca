#pragma once
// A progress bar whose position is held within its range (QProgressBar
// would ignore a value outside it) and drawn at once on every change; a
// position set again unchanged draws nothing. It is not a tab stop, but the
// arrow keys can bring the focus to it, which it then shows.

#include <QProgressBar>

class TProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* parent = nullptr);

    int Position() const { return value(); }
    void SetPosition(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
};
