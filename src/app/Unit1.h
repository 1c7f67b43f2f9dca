#pragma once
// The main window: the size field, the unit choice, the three buttons, the
// progress bar and the status line.

#include <QWidget>

#include <memory>

#include "framework/Events.h"
#include "framework/TBitBtn.h"
#include "framework/TEdit.h"
#include "framework/TForm.h"
#include "framework/TGroupBox.h"
#include "framework/TLabel.h"
#include "framework/TProgressBar.h"
#include "framework/TRadioButton.h"
#include "framework/TStatusBar.h"

namespace Ui {
class TForm1;
}

class TForm1 : public TForm {
public:
    explicit TForm1(QWidget* owner = nullptr);
    ~TForm1() override;

    TGroupBox* GroupBox1;
    TLabel* Label1;
    TEdit* Edit1;
    TBitBtn* BitBtn2;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn3;
    TRadioButton* RadioButton2;
    TRadioButton* RadioButton3;
    TStatusBar* StatusBar1;
    TProgressBar* ProgressBar1;
    TLabel* Label2;
    TRadioButton* RadioButton4;
    TLabel* Label3;
    TLabel* Label4;
    TRadioButton* RadioButton1;

    void BitBtn1Click(TObject* Sender);
    void RadioButton1Click(TObject* Sender);
    void RadioButton2Click(TObject* Sender);
    void RadioButton3Click(TObject* Sender);
    void RadioButton4Click(TObject* Sender);
    void BitBtn3Click(TObject* Sender);
    void BitBtn2Click(TObject* Sender);

private:
    std::unique_ptr<Ui::TForm1> ui_;
};

extern TForm1* Form1;
