#include "framework/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "framework/CaptionWidth.h"
#include "runtime/Errors.h"

void ErrorBox::Prepare(const QString& caption)
{
    QMessageBox box(QMessageBox::Critical, caption, QStringLiteral("Too many open files. Нет места на диске."),
                    QMessageBox::Ok);
    box.grab();
    font_ = box.font();
}

void ErrorBox::Show(const QString& caption, const std::string& message)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();

    // Parented to the active window, the box is centred over it on its
    // screen, and as a modal box it blocks input to every other window.
    // Activated again afterwards, that window gives the focus back to the
    // control that had it (Qt does that part).
    QPointer<QWidget> active = QApplication::activeWindow();
    {
        // The error may be that no descriptor is left.
        const SpareDescriptors::Released spares(spares_);
        QMessageBox box(QMessageBox::Critical, caption, QString::fromStdString(WithFullStop(message)),
                        QMessageBox::Ok, active);
        WidenForCaption(box);
        box.exec();
    }
    if (active)
        active->activateWindow();
}
