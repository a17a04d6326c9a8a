"""Receipts as a PEC provider writes them (the public technical rules,
RFC 6109), and ordinary bounces (RFC 3464), delivered into a Maildir.

Used by smtp_server.py --pec-provider: for each message taken, an
acceptance, then for each recipient a delivery receipt, or a failure
"Casella piena" for a full box; for an unknown user of plain mail a
delivery status notification instead.
"""
import base64
import email
import email.policy
import email.utils
import os
import time
from xml.sax.saxutils import escape

PROVIDER = "posta-certificata@pec.provider.test"
_count = [0]


def _daticert(kind, sender, recipients, subject, msgid, recipient, error, reason, ident, when):
    consegna = "<consegna>%s</consegna>" % escape(recipient) if recipient else ""
    extended = "<errore-esteso>%s</errore-esteso>" % escape(reason) if reason else ""
    destinatari = "".join('<destinatari tipo="certificato">%s</destinatari>' % escape(r) for r in recipients)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!DOCTYPE postacert SYSTEM "Postacert.dtd">\n'
            '<postacert tipo="%s" errore="%s"><intestazione><mittente>%s</mittente>%s'
            '<risposte>%s</risposte><oggetto>%s</oggetto></intestazione>'
            '<dati><gestore-emittente>Provider di prova</gestore-emittente>'
            '<data zona="+0100"><giorno>%s</giorno><ora>%s</ora></data>'
            '<identificativo>%s</identificativo><msgid>%s</msgid>'
            '<ricevuta tipo="completa"/>%s%s</dati></postacert>\n'
            % (kind, error, escape(sender), destinatari, escape(sender), escape(subject),
               time.strftime("%d/%m/%Y", when), time.strftime("%H:%M:%S", when), escape(ident),
               escape("<%s>" % msgid), consegna, extended)).encode()


def _wrapped(b64):
    return b"\r\n".join(b64[i:i + 76] for i in range(0, len(b64), 76))


def receipt(kind, sender, recipients, subject, msgid, recipient=None, error="nessuno", reason=""):
    _count[0] += 1
    when = time.localtime()
    ident = "opec.%d.%d@pec.provider.test" % (os.getpid(), _count[0])
    xml = _daticert(kind, sender, recipients, subject, msgid, recipient, error, reason, ident, when)
    titles = {"accettazione": "ACCETTAZIONE", "avvenuta-consegna": "CONSEGNA",
              "errore-consegna": "AVVISO DI MANCATA CONSEGNA"}
    text = ("Ricevuta: %s del messaggio \"%s\" (%s)\r\n" % (kind, subject, recipient or "")).encode()
    return (b"Return-Path: <" + PROVIDER.encode() + b">\r\n"
            b"Message-ID: <" + ident.encode() + b">\r\n"
            b"Date: " + email.utils.formatdate(localtime=True).encode() + b"\r\n"
            b"From: \"" + PROVIDER.encode() + b"\" <" + PROVIDER.encode() + b">\r\n"
            b"To: " + sender.encode() + b"\r\n"
            b"Subject: " + titles.get(kind, kind.upper()).encode() + b": " + subject.encode() + b"\r\n"
            b"X-Ricevuta: " + kind.encode() + b"\r\n"
            b"X-Riferimento-Message-ID: <" + msgid.encode() + b">\r\n"
            b"MIME-Version: 1.0\r\n"
            b"Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=\"sha-256\";"
            b" boundary=\"firma\"\r\n\r\n"
            b"--firma\r\nContent-Type: multipart/mixed; boundary=\"parti\"\r\n\r\n"
            b"--parti\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            + text +
            b"--parti\r\nContent-Type: application/xml; name=\"daticert.xml\"\r\n"
            b"Content-Disposition: inline; filename=\"daticert.xml\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            + _wrapped(base64.b64encode(xml)) + b"\r\n"
            b"--parti--\r\n"
            b"--firma\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
            b"Content-Disposition: attachment; filename=\"smime.p7s\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            + _wrapped(base64.b64encode(b"firma di prova " * 20)) + b"\r\n"
            b"--firma--\r\n")


def bounce(sender, recipient, headers):
    _count[0] += 1
    return (b"From: MAILER-DAEMON@mx.provider.test\r\n"
            b"To: " + sender.encode() + b"\r\n"
            b"Subject: Undelivered Mail Returned to Sender\r\n"
            b"Message-ID: <bounce.%d.%d@mx.provider.test>\r\n" % (os.getpid(), _count[0]) +
            b"Date: " + email.utils.formatdate(localtime=True).encode() + b"\r\n"
            b"MIME-Version: 1.0\r\n"
            b"Content-Type: multipart/report; report-type=delivery-status; boundary=\"rapporto\"\r\n\r\n"
            b"--rapporto\r\nContent-Type: text/plain\r\n\r\nThe message could not be delivered.\r\n"
            b"--rapporto\r\nContent-Type: message/delivery-status\r\n\r\n"
            b"Reporting-MTA: dns; mx.provider.test\r\n\r\n"
            b"Final-Recipient: rfc822; " + recipient.encode() + b"\r\n"
            b"Action: failed\r\nStatus: 5.1.1\r\n"
            b"Diagnostic-Code: smtp; 550 5.1.1 <" + recipient.encode() + b">: User unknown\r\n\r\n"
            b"--rapporto\r\nContent-Type: text/rfc822-headers\r\n\r\n" + headers +
            b"--rapporto--\r\n")


def deliver(maildir, message):
    _count[0] += 1
    name = "%d.P%dQ%d.pec-provider" % (time.time(), os.getpid(), _count[0])
    owner = os.stat(maildir)
    path = os.path.join(maildir, "tmp", name)
    with open(path, "wb") as f:
        f.write(message)
    os.chown(path, owner.st_uid, owner.st_gid)
    os.rename(path, os.path.join(maildir, "new", name))


def handle(maildir, full_boxes, unknown_users, sender, recipients, data):
    original = email.message_from_bytes(data, policy=email.policy.compat32)
    msgid = (original.get("Message-ID") or "").strip().strip("<>")
    subject = str(original.get("Subject") or "")
    certified = [r for r in recipients if r.lower() not in unknown_users]
    if certified:
        deliver(maildir, receipt("accettazione", sender, certified, subject, msgid))
    for recipient in recipients:
        if recipient.lower() in unknown_users:
            headers = data.split(b"\r\n\r\n", 1)[0] + b"\r\n"
            deliver(maildir, bounce(sender, recipient, headers))
        elif recipient.lower() in full_boxes:
            deliver(maildir, receipt("errore-consegna", sender, certified, subject, msgid, recipient,
                                     "altro", "5.2.2 - Casella piena"))
        else:
            deliver(maildir, receipt("avvenuta-consegna", sender, certified, subject, msgid, recipient))
