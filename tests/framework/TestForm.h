/*
 * Builds a small window in its constructor, passing every control through Make, which gives it a
 * parent, an object name, bounds and, where one is wanted, a place in the tab order. Buttons and
 * radio buttons share one handler that appends the sender's object name to clicks. A test acts on
 * the form, then compares clicks with the names it expects, in order. The names must therefore
 * match the strings the tests use, also for findChild.
 */
#pragma once
// A form with the same kinds of controls and the same tab order as the main
// window, whose handlers only record which control ran them.

#include <QStringList>

#include "framework/TBitBtn.h"
#include "framework/TEdit.h"
#include "framework/TForm.h"
#include "framework/TGroupBox.h"
#include "framework/TLabel.h"
#include "framework/TProgressBar.h"
#include "framework/TRadioButton.h"
#include "framework/TStatusBar.h"

class TestForm : public TForm {
public:
    TestForm()
    {
        resize(203, 144);
        Label = Make<TLabel>(this, "Label", {0, 8, 40, 13}, -1);
        Group = Make<TGroupBox>(this, "Group", {120, 8, 81, 89}, 0);
        // Bounds are relative to the group box, and the tab order counts from 0 again among its
        // children.
        RadioA = Make<TRadioButton>(Group, "RadioA", {8, 16, 65, 17}, 0);
        RadioB = Make<TRadioButton>(Group, "RadioB", {8, 32, 65, 17}, 1);
        RadioC = Make<TRadioButton>(Group, "RadioC", {8, 48, 65, 17}, 2);
        Edit = Make<TEdit>(this, "Edit", {0, 24, 89, 21}, 1);
        Release = Make<TBitBtn>(this, "Release", {40, 56, 33, 25}, 2);
        Close = Make<TBitBtn>(this, "Close", {80, 56, 33, 25}, 3);
        Create = Make<TBitBtn>(this, "Create", {0, 56, 33, 25}, 4);
        // 125 + 19 = 144, so the line ends exactly at the form's bottom edge.
        Status = Make<TStatusBar>(this, "Status", {0, 125, 203, 19}, 5);
        Progress = Make<TProgressBar>(this, "Progress", {0, 104, 201, 16}, 6);
        // Captions as the main window's, top to bottom; Alt with a first letter
        // chooses.
        RadioA->setText(QStringLiteral("Gb"));
        RadioB->setText(QStringLiteral("Mb"));
        RadioC->setText(QStringLiteral("Kb"));
        Create->SetDefault(true);
        Close->SetCancel(true);
        for (TBitBtn* button : {Release, Close, Create})
            button->SetOnClick(this, &TestForm::Record);
        for (TRadioButton* radio : {RadioA, RadioB, RadioC})
            radio->SetOnClick(this, &TestForm::Record);
    }

    void Record(TObject* Sender) { clicks << Sender->objectName(); }

    TLabel* Label;
    TGroupBox* Group;
    TRadioButton* RadioA;
    TRadioButton* RadioB;
    TRadioButton* RadioC;
    TEdit* Edit;
    TBitBtn* Release;
    TBitBtn* Close;
    TBitBtn* Create;
    TStatusBar* Status;
    TProgressBar* Progress;
    QStringList clicks;

private:
    // The parent owns the control, so nothing here deletes it. A negative tabOrder, as the label's
    // -1, leaves the order untouched.
    template <class Control>
    static Control* Make(QWidget* parent, const char* name, QRect bounds, int tabOrder)
    {
        auto* control = new Control(parent);
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(bounds);
        if (tabOrder >= 0)
            SetTabOrder(control, tabOrder);
        return control;
    }
};
