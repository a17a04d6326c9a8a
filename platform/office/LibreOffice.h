#pragma once

#include "platform/office/Office.h"

#include <QString>
#include <memory>

// The Office of LibreOffice Writer, driven through UNO. It starts a private
// soffice of its own (own profile under the cache folder, own pipe, own
// process group), restarts it when it has died, and stops it when destroyed,
// unless the office is showing documents to the user: that office keeps
// running until the user closes its last window, then ends by itself.
//
// Calls block the caller until the office has answered; a call made while
// the office is still starting waits for it (30 s at most). All calls belong
// to one thread.
//
// Without a display (no DISPLAY/WAYLAND_DISPLAY, or Qt running offscreen) the
// office runs headless: showDocument() and createDesignDocument() then throw
// OfficeError, everything else works.
class LibreOffice : public Office
{
public:
    LibreOffice();
    ~LibreOffice() override;

    LibreOffice(const LibreOffice &) = delete;
    LibreOffice &operator=(const LibreOffice &) = delete;

    // The soffice program to run. Default: $PLICORA_SOFFICE, else "soffice".
    void setProgram(const QString &program);

    // Which of the private profiles (1 to 8) to try first: offices that run
    // side by side in one command each take their own.
    void setProfileNumber(int number);
    static constexpr int maxProfiles = 8;
    // A new office that tries profile `number` first: one of several that
    // convert side by side.
    static std::unique_ptr<Office> numbered(int number);

    // Whether this process can show windows (decides headless or not).
    static bool canShowWindows();

    // A new file name for a document about to be shown, in a folder that
    // removeOldShownDocuments() empties at the next start.
    static QString newShownDocumentPath();
    static void removeOldShownDocuments();

    void startInBackground() override;
    void waitUntilStarted() override;
    QString prototypeAsOdt(const QString &path) override;
    void showDocument(const QString &odtPath) override;
    void convert(const QString &odtPath, const QString &outPath) override;
    QList<int> convertLetters(const QString &odtPath, const QString &outPath, qsizetype letters) override;
    std::unique_ptr<DesignDocument> createDesignDocument() override;
    // To OfficeLog, stamped by the system clock.
    void logFailure(const QString &reason) override;

    // The running office's process id (and process group), 0 when none; the
    // name of the pipe it accepts UNO connections on. For diagnostics and
    // tests.
    qint64 processId() const;
    QString pipeName() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};
