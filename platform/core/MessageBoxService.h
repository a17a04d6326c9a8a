#pragma once

#include <QString>

// Every message box the user sees goes through here: icon, title, text and
// a single OK button, or a question answered Sì or No.
class MessageBoxService
{
public:
    enum class Icon
    {
        None,
        Information,
        Exclamation,
        Critical
    };

    virtual ~MessageBoxService() = default;
    // An empty title shows the program's name.
    virtual void show(Icon icon, const QString &title, const QString &text) = 0;
    // A question with the question icon and the buttons Sì and No, No the
    // default; true only when the user answered Sì.
    virtual bool ask(const QString &title, const QString &text) = 0;

    static QString programTitle() { return QStringLiteral("Plicora"); }
};
