#pragma once

#include "app/core/BackgroundTask.h"
#include "app/ui/EquipmentChoice.h"
#include "archive/core/Archive.h"
#include "archive/core/RecipientSelection.h"
#include "merge/core/PrototypeCheck.h"
#include "merge/core/RunObserver.h"
#include "merge/post/PostalChoice.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class FileChooser;
class FileViewer;
class MessageBoxService;
class Office;
class SettingsStore;
class PictureBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

// The main window: three numbered steps (choose the prototype, choose the
// recipients, create the documents), the recipient list and the progress
// frame of a run, which the window keeps up to date as the run reports. The
// run works on a thread of its own (BackgroundTask): the window stays
// responsive, and takes only the input the run allows.
// Controls carry their names as object names.
class FormStart : public QWidget, private RunObserver
{
    Q_OBJECT

public:
    // More recipients than this added at once are confirmed first: each is
    // a letter, and a run over thousands takes long.
    static constexpr int confirmedAddition = 300;

    struct Services
    {
        MessageBoxService *messages = nullptr;
        FileChooser *files = nullptr;
        SettingsStore *settings = nullptr;
        Office *office = nullptr;
        // Shows the client search dialog modally: the chosen client's
        // identifier, or every listed client's when the user asked to add
        // them all; nullopt when cancelled.
        std::function<std::optional<QStringList>(QWidget *parent, const Archive &archive)> searchClient;
        EquipmentChooser chooseEquipment;
        // Shows the maintenance-due dialog modally: the due equipment rows
        // the user confirmed, nullopt when cancelled.
        std::function<std::optional<QList<Recipient>>(QWidget *parent, const Archive &archive)>
            findMaintenanceDue;
        // Asks for the label sheet ("labels" true) or the envelope size:
        // nullopt when cancelled.
        std::function<std::optional<PostalChoice>(QWidget *parent, bool labels)> choosePostal;
        // Shows "Invio per e-mail" modally for the listed letters and the
        // chosen prototype.
        std::function<void(QWidget *parent, const Archive &archive, const QString &prototypePath,
            const QList<Recipient> &letters)>
            sendMail;
        // Shows what the prototype check found (PrototypeCheckDialog):
        // before a run true to go on ("Continua"), false for "Annulla";
        // from "Controlla prototipo" only shown. Unset: the dialog itself.
        std::function<bool(QWidget *parent, const QList<MarkerSuspect> &suspects, bool beforeRun)>
            reviewMarkers;
        // The same as "Invio per fax".
        std::function<void(QWidget *parent, const Archive &archive, const QString &prototypePath,
            const QList<Recipient> &letters)>
            sendFax;
        FileViewer *viewer = nullptr; // opens the help page
    };

    explicit FormStart(Services services, QWidget *parent = nullptr);
    ~FormStart() override;

    // Start-up up to showing the window. False when no archive could be had:
    // the message has been shown and the program must end.
    bool load(const QStringList &arguments);

    // The archive found at start-up; only after load() succeeded.
    const Archive &archive() const { return *m_archive; }

    QString CommandLineClientId;

    // True while a generation run holds the window.
    bool isRunning() const { return m_run.has_value(); }

Q_SIGNALS:
    // A generation run has ended, the window set as it leaves it.
    void runEnded();

public:
    // The recipient list, identifiers and display names, index-aligned.
    QStringList listId() const;
    QStringList listNomi() const;
    // A prototype is chosen: LabelFile visible with a caption.
    bool prototypeChosen() const;
    QString prototypePath() const;

    void choosePrototype();
    void addRecipient();
    // From the window's context menu: one letter per piece of equipment
    // due, each entry naming its piece, which the letter uses without asking.
    void addMaintenanceDue();
    // From the recipient list's context menu: address labels or envelopes
    // for the listed clients, shown in the word processor like the letters.
    void printLabelsOrEnvelopes(bool labels);
    // "Scegli archivio...": another archive, stored in Info.ini; the list,
    // whose clients were the old archive's, is emptied.
    void chooseArchive();
    // "Interrompi" and Esc during a run: the run ends after the copy in hand.
    void stopRun();
    void removeRecipient();
    void toggleListSize();
    void startStep2();
    void startStep3();
    void createPrototype();
    // "Controlla prototipo", beside step 1: lists the markers typed wrong
    // in the chosen prototype, or says there are none.
    void checkPrototype();
    // "Invia per e-mail..." and "Invia per fax...": the listed letters
    // mailed or faxed instead of printed; says first what is missing.
    void sendByMail(bool fax = false);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The generation run's reports: Frame1, ProgressBar and LabelRagSoc
    // follow it, the equipment chooser answers it, a completed run resets
    // the window.
    void runStarted(int recipients) override;
    void fillingCopy(const QString &clientName) override;
    void copyDone(int done, int total, const Recipient &letter) override;
    std::optional<EquipmentRecordData> chooseEquipment(
        const Recipient &letter, const QList<EquipmentRow> &owned) override;
    bool stopRequested() override;
    void outputReady() override;
    void runFinished(RunOutcome outcome) override;
    void resetMainWindow();
    // The run's thread has ended with `outcome`.
    void endRun(RunOutcome outcome);
    class PostedRun;
    // Before a run: the prototype's markers typed wrong, when there are
    // any, shown with the choice to go on. True to run. A prototype that
    // cannot be read is the run's to report.
    bool markersAllowRun();
    // The markers typed wrong in the chosen prototype; nullopt, with the
    // reason shown, when it cannot be read and `showFailure`.
    std::optional<QList<MarkerSuspect>> suspectMarkers(bool showFailure);
    bool reviewMarkers(const QList<MarkerSuspect> &suspects, bool beforeRun);

    void buildLayout();
    void buildHeader();
    void buildStep1();
    void buildListArea();
    void buildStep2();
    void buildStep3();
    void buildProgressFrame();
    void buildArchiveLine();
    void stackControls();
    void connectControls();
    PictureBox *stepPicture(const QString &name, const QString &picture, int left, int top);
    QLabel *stepCaption(const QString &name, const QString &text, int left, int top);
    void takeCommandLineRecipient();
    void updateCount();
    void showListArea();
    void showStepMenu(QWidget *source, const QPoint &at);
    // Appends the letters not yet listed, in order: a client once, a due
    // piece of equipment once (a client listed without one gets none).
    void appendRecipients(const QList<Recipient> &recipients);
    // How the list shows a letter: the client, and the piece a reminder is for.
    QString shownName(const Recipient &recipient) const;
    // Asks first when `count` recipients are many; true to go on.
    bool confirmAddition(qsizetype count);
    // Controls other than the progress frame take no input during a run.
    void setControlsEnabled(bool enabled);
    void showArchive();
    // Appends one entry to the list, shown as `shownName`.
    void appendRecipient(Recipient recipient, const QString &shownName);
    void clearList();
    void place(QWidget *widget, int left, int top, int width, int height);

    Services m_services;
    std::optional<Archive> m_archive;
    // ListID: the listed letters, index-aligned with ListNomi, each with
    // the equipment row it uses without asking when one was chosen.
    QList<Recipient> m_recipients;

    // A run in progress.
    struct RunState
    {
        bool stopRequested = false;
        bool firstForAll = false;
        bool closeAfterwards = false;
    };
    std::optional<RunState> m_run;
    std::atomic<bool> m_stopRequested { false }; // m_run's, for the run's thread

    QFrame *m_frame2 = nullptr;
    QLabel *m_picture4 = nullptr;
    QLabel *m_labelTitolo = nullptr;
    QLabel *m_label5 = nullptr;
    PictureBox *m_picture1 = nullptr;
    QLabel *m_label3 = nullptr;
    QLabel *m_labelFile = nullptr;
    QToolButton *m_command1 = nullptr;
    QPushButton *m_cmdControllaPrototipo = nullptr;
    QLabel *m_label4 = nullptr;
    QPushButton *m_cmdIngrandisci = nullptr;
    QListWidget *m_listNomi = nullptr;
    QToolButton *m_cmdAddName = nullptr;
    QToolButton *m_cmdDeletename = nullptr;
    PictureBox *m_picture2 = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_labelQuanti = nullptr;
    PictureBox *m_picture3 = nullptr;
    QLabel *m_label2 = nullptr;
    QPushButton *m_cmdInviaEmail = nullptr;
    QPushButton *m_cmdInviaFax = nullptr;
    QGroupBox *m_frame1 = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_labelRagSoc = nullptr;
    QPushButton *m_cmdInterrompi = nullptr;
    QLabel *m_labelArchivio = nullptr;
    QPushButton *m_cmdScegliArchivio = nullptr;
    BackgroundTask m_task; // last: the run's thread ends before the rest goes
};
