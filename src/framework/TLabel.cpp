#include "framework/TLabel.h"

#include <QEvent>
#include <QFontMetrics>

TLabel::TLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    AdjustBounds();
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    AdjustBounds();
    repaint();
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
}

void TLabel::AdjustBounds()
{
    const QFontMetrics metrics(font());
    const QString shown = text().isEmpty() ? QStringLiteral(" ") : text();
    setGeometry(x(), y(), metrics.horizontalAdvance(shown), metrics.height());
}
