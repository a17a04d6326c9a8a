#pragma once

#include <QLabel>

// A picture that acts as a button: clicked on release inside it, with an
// optional single-line border for hover feedback.
class PictureBox : public QLabel
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget *parent = nullptr);

    void setBorder(bool visible);
    bool hasBorder() const { return frameShape() != QFrame::NoFrame; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
