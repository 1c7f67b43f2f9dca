#pragma once
// A progress bar whose position is held within its range (QProgressBar
// would ignore a value outside it) and drawn at once on every change; a
// position set again unchanged draws nothing.

#include <QProgressBar>

class TProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgressBar(QWidget* parent = nullptr);

    int Position() const { return value(); }
    void SetPosition(int position);
};
