/*
 * Draws one line of text in a sunken panel and keeps itself along the bottom edge of its parent.
 * An event filter on the parent reports each resize, which moves the bar; the bar's own resize
 * then places the grip, and painting leaves the grip's width free. The filter moves along when the
 * bar gets another parent.
 */
#include "framework/TStatusBar.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QSizeGrip>

#include "framework/Drawing.h"

TStatusBar::TStatusBar(QWidget* parent)
    : QWidget(parent)
    , grip_(new QSizeGrip(this))
{
    setFocusPolicy(Qt::NoFocus);
    // A ParentChange sent while the base class is being constructed cannot reach this class's
    // event(), so the first parent is watched from here.
    WatchParent();
}

void TStatusBar::SetText(const QString& text)
{
    text_ = text;
    // Commands run without returning to the loop, so paint now.
    repaint();
    // Its accessible name is its text; a screen reader reads the new one.
    QAccessibleEvent nameChange(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChange);
}

bool TStatusBar::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        WatchParent();
    return QWidget::event(event);
}

void TStatusBar::WatchParent()
{
    if (watched_ != nullptr)
        watched_->removeEventFilter(this);
    watched_ = parentWidget();
    if (watched_ != nullptr)
        watched_->installEventFilter(this);
}

bool TStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watched_ && event->type() == QEvent::Resize)
        FollowParent();
    // The base returns false, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TStatusBar::FollowParent()
{
    const QWidget* parent = parentWidget();
    // The height is kept: in a parent 400 high, a bar 20 high goes to y = 380.
    setGeometry(0, parent->height() - height(), parent->width(), height());
}

void TStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize grip = grip_->sizeHint();
    grip_->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.button());
    // Logical coordinates, for placing the text; PaintPanel works out the same panel in device
    // pixels.
    const QRect panel = rect().adjusted(0, 2, -grip_->width(), 0);
    PaintPanel(painter);
    painter.setPen(colours.color(QPalette::WindowText));
    painter.drawText(panel.adjusted(3, 1, -2, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

// The sunken panel, and the focus that the arrow keys can bring, in whole
// device pixels.
void TStatusBar::PaintPanel(QPainter& painter) const
{
    painter.save();
    const DevicePixels device(painter, *this);
    const int top = device.Length(2);
    const QRect panel(0, top, device.Length(width() - grip_->width()), device.Bounds().height() - top);
    FillSunkenPanel(painter, panel, device.Line(), palette());
    if (hasFocus()) {
        const int inset = device.Line() + device.Length(1);
        DrawFocusRect(painter, panel.adjusted(inset, inset, -inset, -inset), palette(), device.Line());
    }
    painter.restore();
}
