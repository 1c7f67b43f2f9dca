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
//
// Further drawings of the same glyph, made for larger scales, may be given
// in the same form. At a scale factor the button shows the drawing, enlarged
// by a whole factor, whose size comes nearest to the glyph's at that scale
// and fits inside the frames: a bitmap is never blurred by a smooth scale.

#include <QAbstractButton>
#include <QPixmap>

#include <vector>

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

    const QPixmap& Glyph() const { return drawings_.front().glyph; }
    void SetGlyph(const QPixmap& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int count);
    // The drawings for larger scales, each as the glyph is laid out.
    void SetGlyphSizes(const std::vector<QPixmap>& drawings);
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

    // The image drawn now at 100 %, with its transparent pixels cleared.
    const QPixmap& CurrentImage() const;

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // One drawing of the glyph, split into its images.
    struct Drawing {
        QPixmap glyph;
        QPixmap images[2];
        QPixmap shown[2]; // images as drawn on the current face
        const QPixmap& Current(bool enabled) const;
    };

    void SplitGlyphs();
    void Split(Drawing& drawing) const;
    void AdaptToFace(Drawing& drawing) const;
    // The image to draw into room (device pixels) at the painter's scale,
    // and its size there.
    const QPixmap& ImageFor(qreal ratio, const QSize& room, QSize* size) const;

    // The 100 % drawing first, then those for larger scales.
    std::vector<Drawing> drawings_{1};
    int numGlyphs_ = 1;
    bool default_ = false;
    bool cancel_ = false;
    bool active_ = false;
    TNotifyEvent onClick_;
};
