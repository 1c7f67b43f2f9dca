#include "framework/CaptionWidth.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionTitleBar>

#include <algorithm>

namespace {

// The font the desktop draws window titles in, as far as Qt knows it.
QFont TitleFont()
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    if (font == QApplication::font())
        font.setBold(true);
    return font;
}

// What a title bar of that font takes besides the caption: the room Qt's
// style leaves for its icon and buttons, and no less than five squares of
// the bar's height, for the icon, three buttons and the padding (openbox's
// Clearlooks takes about that, more than Qt's model).
int TitleBarRoom(const QWidget& window, const QFont& font)
{
    QStyleOptionTitleBar option;
    option.initFrom(&window);
    option.fontMetrics = QFontMetrics(font);
    option.text = window.windowTitle();
    option.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    option.subControls = QStyle::SC_All;
    const int height = std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, &window),
                                QFontMetrics(font).height());
    constexpr int probe = 1000;
    option.rect = QRect(0, 0, probe, height);
    const QRect label = window.style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, &window);
    return std::max(probe - label.width(), 5 * height);
}

// Qt's own Wayland title bar draws the caption at 14 pixels in the default
// family, centred over the window, and clips it 77 pixels from the right
// edge (three 18-pixel buttons, their gaps and the margin); its frame adds
// 3 pixels on each side.
int QtWaylandTitleBarWidth(const QString& caption)
{
    QFont font;
    font.setPixelSize(14);
    return QFontMetrics(font).horizontalAdvance(caption) + 2 * 77 - 2 * 3;
}

} // namespace

int CaptionWidth(const QWidget& window)
{
    const QString caption = window.windowTitle();
    const QFont font = TitleFont();
    int width = QFontMetrics(font).horizontalAdvance(caption) + TitleBarRoom(window, font);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        width = std::max(width, QtWaylandTitleBarWidth(caption));
    return width;
}

void WidenForCaption(QMessageBox& box)
{
    // QMessageBox fixes its size from its layout's minimum when shown, so
    // the width goes in as an item beside the buttons.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        box.setMinimumWidth(CaptionWidth(box));
        return;
    }
    const QMargins margins = grid->contentsMargins();
    const int inner = CaptionWidth(box) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(std::max(inner, 0), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount() - 1, 0, 1, grid->columnCount());
}
