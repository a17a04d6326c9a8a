#pragma once

#include <QList>
#include <QString>

// What became of one handover to a mail server.
struct SendOutcome
{
    enum class Kind
    {
        Accepted, // 250: the server took it
        Temporary, // 4xx: try again later
        Dropped, // the connection broke off before the whole message was given: it did not go
        InDoubt, // the whole message was given, then no answer came: it may have gone
        Refused, // 5xx for the message or one of its recipients
        Unreachable, // no connection could be made
        LoginRefused, // the user or password was refused
        TlsFailure, // no TLS, or a certificate that is not trusted
        Unusable, // the settings themselves are wrong (scheme, plain text to a remote host)
    };

    struct Refusal
    {
        QString address;
        QString reply;
    };

    Kind kind = Kind::Accepted;
    int code = 0; // the server's last reply code, 0 when none
    QString reply; // the server's reply, or an Italian line saying what happened
    bool timedOut = false; // the server did not answer in time
    QList<Refusal> refusedRecipients; // those the server turned away, the message going to the others

    bool accepted() const { return kind == Kind::Accepted; }
    // Nothing more can be sent with these settings.
    bool stopsRun() const
    {
        return kind == Kind::LoginRefused || kind == Kind::TlsFailure || kind == Kind::Unusable;
    }
};
