#pragma once

#include "merge/core/ParserView.h"

// The main window as the generation run drives it.
class RunView : public ParserView
{
public:
    // Frame1, "  Creazione in Corso   ....  ".
    virtual void showProgressFrame() = 0;
    virtual void hideProgressFrame() = 0;

    // ProgressBar; the minimum stays 0.
    virtual void setProgress(int value, int maximum) = 0;

    // Back to "waiting for a prototype": LabelFile emptied and hidden, both
    // recipient lists emptied, the list and its buttons hidden, Label4
    // hidden, LabelRagSoc emptied, Command1 back at its first place,
    // LabelQuanti hidden.
    virtual void resetMainWindow() = 0;
};
