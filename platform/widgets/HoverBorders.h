#pragma once

#include <QList>
#include <QObject>

class PictureBox;
class QWidget;

// The hover feedback of picture buttons: a picture shows its border while
// the pointer is over it; the pointer on the picture's caption takes that
// border off, on the window's bare background all of them.
class HoverBorders : public QObject
{
    Q_OBJECT

public:
    // Watches `window`, which keeps ownership of the pictures and captions.
    explicit HoverBorders(QWidget *window);

    void add(PictureBox *picture, QWidget *caption);
    void clear();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Pair
    {
        PictureBox *picture;
        QWidget *caption;
    };

    QWidget *m_window;
    QList<Pair> m_pairs;
};
