/*
 * Ties the main window's controls to the reserve engine. The constructor builds the controls,
 * copies their addresses into the form's public fields and attaches the click handlers. The unit
 * handlers only record a choice, which the create handler relies on later. Creating and emptying
 * both go through the application's RunOperation, with adapters that let the engine drive the bar,
 * the status line and the repainting.
 */
#include "Unit1.h"

#include <string>
#include <string_view>

#include "engine/Progress.h"
#include "engine/Reservation.h"
#include "framework/TApplication.h"
#include "Pictures.h"
#include "WindowIndicators.h"
#include "ui_Unit1.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* owner)
    : TForm(owner)
    , ui_(std::make_unique<Ui::TForm1>())
{
    // Must come first: the pointers in ui_ are set only here, and everything below copies or uses
    // them.
    ui_->setupUi(this);
    GroupBox1 = ui_->GroupBox1;
    Label1 = ui_->Label1;
    Edit1 = ui_->Edit1;
    BitBtn2 = ui_->BitBtn2;
    BitBtn1 = ui_->BitBtn1;
    BitBtn3 = ui_->BitBtn3;
    RadioButton2 = ui_->RadioButton2;
    RadioButton3 = ui_->RadioButton3;
    StatusBar1 = ui_->StatusBar1;
    ProgressBar1 = ui_->ProgressBar1;
    Label2 = ui_->Label2;
    RadioButton4 = ui_->RadioButton4;
    Label3 = ui_->Label3;
    Label4 = ui_->Label4;
    RadioButton1 = ui_->RadioButton1;
    // The form description gives each glyph at 100 %.
    for (TBitBtn* button : {BitBtn1, BitBtn2, BitBtn3})
        button->SetGlyphSizes(LargerDrawings(button->Glyph()));

    BitBtn1->SetOnClick(this, &TForm1::BitBtn1Click);
    RadioButton1->SetOnClick(this, &TForm1::RadioButton1Click);
    RadioButton2->SetOnClick(this, &TForm1::RadioButton2Click);
    RadioButton3->SetOnClick(this, &TForm1::RadioButton3Click);
    RadioButton4->SetOnClick(this, &TForm1::RadioButton4Click);
    BitBtn3->SetOnClick(this, &TForm1::BitBtn3Click);
    BitBtn2->SetOnClick(this, &TForm1::BitBtn2Click);
}

// Defined here because the header only forward-declares Ui::TForm1, and unique_ptr needs the
// complete type to delete it.
TForm1::~TForm1() = default;

void TForm1::BitBtn1Click(TObject*)
{
    close();
}

void TForm1::RadioButton1Click(TObject*)
{
    // CreateReserveFile is passed no unit, so the caption alone would change only what is shown.
    SizeUnit = engine::Gb;
    Label3->SetCaption(QStringLiteral("Gb"));
}

void TForm1::RadioButton2Click(TObject*)
{
    SizeUnit = engine::Mb;
    Label3->SetCaption(QStringLiteral("Mb"));
}

void TForm1::RadioButton3Click(TObject*)
{
    SizeUnit = engine::Kb;
    Label3->SetCaption(QStringLiteral("Kb"));
}

void TForm1::RadioButton4Click(TObject*)
{
    SizeUnit = engine::Byte;
    Label3->SetCaption(QStringLiteral("Byte"));
}

void TForm1::BitBtn3Click(TObject*)
{
    // The adapters hold references to the controls and live only as long as the lambda's body.
    Application->RunOperation(this, [this] {
        BarIndicator progress(*ProgressBar1);
        BarStatusLine status(*StatusBar1);
        WindowKeepAlive alive(*Application);
        CreateReserveFile(Edit1->text().toStdString(), progress, status, alive);
    });
}

void TForm1::BitBtn2Click(TObject*)
{
    Application->RunOperation(this, [this] {
        BarIndicator progress(*ProgressBar1);
        BarStatusLine status(*StatusBar1);
        WindowKeepAlive alive(*Application);
        EmptyReserveFile(progress, status, alive);
    });
}
