#pragma once
// A push button that shows a glyph and draws its own face: the push-button
// frame (a one-pixel shadow frame while pressed), the glyph centred and one
// pixel right and down while pressed, an extra one-pixel frame when it is the
// form's active button or has the focus, and a dotted focus rectangle inset
// by 4 when it has the focus.
//
// The glyph holds NumGlyphs images side by side: the first is drawn up or
// pressed, the second (if any) disabled. The colour of the glyph's
// bottom-left pixel is transparent. On a dark face the images' outlines are
// lightened where they would not stand out.

#include <QAbstractButton>
#include <QPixmap>

#include "framework/Events.h"
#include "framework/TWinControl.h"

class TBitBtn : public QAbstractButton, public TButtonControl {
    Q_OBJECT
    Q_INTERFACES(TWinControl TButtonControl)
    Q_PROPERTY(QPixmap Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    // Clicked by Enter when no other button has the focus.
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    // Clicked by Esc.
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
public:
    explicit TBitBtn(QWidget* parent = nullptr);

    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int count);
    bool Default() const override { return default_; }
    // Made default while the form is built, before any button has the
    // focus, the button is the active one until the focus first moves.
    void SetDefault(bool value);
    bool Cancel() const override { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }

    template <class Receiver, class Class>
    void SetOnClick(Receiver* receiver, void (Class::*handler)(TObject*))
    {
        onClick_ = TNotifyEvent(receiver, handler);
    }

    // Clicks the button as the user would; the handler runs under the guard.
    void Click() override { click(); }

    // The form's active button (rule 4 of TForm), set by the form.
    bool Active() const override { return active_; }
    void SetActive(bool active) override;

    // The image drawn now, with its transparent pixels cleared.
    QPixmap CurrentImage() const;

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SplitGlyph();
    void AdaptToFace();

    QPixmap glyph_;
    int numGlyphs_ = 1;
    QPixmap images_[2];
    QPixmap shown_[2]; // images_ as drawn on the current face
    bool default_ = false;
    bool cancel_ = false;
    bool active_ = false;
    TNotifyEvent onClick_;
};
