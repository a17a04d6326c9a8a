#pragma once

#include <QDialog>

// The instructions window of the field tree: how a prototype is written, in
// three numbered steps. Created afresh each time it is opened.
class FormInfo : public QDialog
{
    Q_OBJECT

public:
    explicit FormInfo(QWidget *parent = nullptr);
};
