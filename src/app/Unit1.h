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

    // The designer's names, kept from the form description; each control's
    // role:
    TGroupBox* GroupBox1;        // "Единицы:", the box of the four units
    TLabel* Label1;              // "Необходимое место", over the size field
    TEdit* Edit1;                // the size field
    TBitBtn* BitBtn2;            // release: the running figure, empties Rez.rez
    TBitBtn* BitBtn1;            // close: the red cross (Esc)
    TBitBtn* BitBtn3;            // create: the check mark (Enter), writes Rez.rez
    TRadioButton* RadioButton2;  // Mb
    TRadioButton* RadioButton3;  // Kb
    TStatusBar* StatusBar1;      // the status line
    TProgressBar* ProgressBar1;  // the progress bar
    TLabel* Label2;              // "Готово:", over the progress bar
    TRadioButton* RadioButton4;  // Byte
    TLabel* Label3;              // the chosen unit's name, after the size field
    TLabel* Label4;              // "Quibrel_lab", the maker
    TRadioButton* RadioButton1;  // Gb

    void BitBtn1Click(TObject* Sender);      // closes the window
    void RadioButton1Click(TObject* Sender); // unit Gb
    void RadioButton2Click(TObject* Sender); // unit Mb
    void RadioButton3Click(TObject* Sender); // unit Kb
    void RadioButton4Click(TObject* Sender); // unit Byte
    void BitBtn3Click(TObject* Sender);      // creates Rez.rez of the size
    void BitBtn2Click(TObject* Sender);      // cuts Rez.rez to zero length

private:
    std::unique_ptr<Ui::TForm1> ui_;
};

extern TForm1* Form1;
