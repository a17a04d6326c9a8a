#pragma once

#include <QObject>

class QWidget;

// Keeps a window at least as tall as its layout needs at its width. A
// window's layout gives it a minimum size without the height that wrapped
// labels take at that width, so a long note or outcome would otherwise
// squeeze the rows below it until they overlap. Installed on the window,
// which owns it.
class TallEnough : public QObject
{
    Q_OBJECT

public:
    explicit TallEnough(QWidget &window);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    QWidget &m_window;
};
