#pragma once

#include "archive/core/Archive.h"
#include "archive/core/EquipmentRecord.h"
#include "archive/core/RecipientSelection.h"
#include "merge/core/RunObserver.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class FileChooser;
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
// frame of a run, which the window keeps up to date as the run reports.
// Controls carry their names as object names.
class FormStart : public QWidget, private RunObserver
{
    Q_OBJECT

public:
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
        // Shows the equipment chooser modally for one client: the chosen
        // row, nullopt when the user left without choosing.
        std::function<std::optional<EquipmentRecordData>(
            QWidget *parent, const Archive &archive, const QString &clientId)>
            chooseEquipment;
        // Shows the maintenance-due dialog modally: the due equipment rows
        // the user confirmed, nullopt when cancelled.
        std::function<std::optional<QList<Recipient>>(QWidget *parent, const Archive &archive)> findMaintenanceDue;
    };

    explicit FormStart(Services services, QWidget *parent = nullptr);
    ~FormStart() override;

    // Start-up up to showing the window. False when no archive could be had:
    // the message has been shown and the program must end.
    bool load(const QStringList &arguments);

    // The archive found at start-up; only after load() succeeded.
    const Archive &archive() const { return *m_archive; }

    QString CommandLineClientId;

    // The recipient list, identifiers and display names, index-aligned.
    QStringList listId() const;
    QStringList listNomi() const;
    // A prototype is chosen: LabelFile visible with a caption.
    bool prototypeChosen() const;
    QString prototypePath() const;

    void choosePrototype();
    void addRecipient();
    // From the recipient list's context menu: the clients with equipment
    // due, each with its due row chosen when it has only one.
    void addMaintenanceDue();
    void removeRecipient();
    void toggleListSize();
    void startStep2();
    void startStep3();
    void createPrototype();

private:
    // The generation run's reports: Frame1, ProgressBar and LabelRagSoc
    // follow it, the equipment chooser answers it, a completed run resets
    // the window.
    void runStarted(int recipients) override;
    void fillingCopy(const QString &clientName) override;
    void copyDone(int done, int total, const Recipient &letter) override;
    std::optional<EquipmentRecordData> chooseEquipment(
        const Recipient &letter, const QList<EquipmentRow> &owned) override;
    void outputReady() override;
    void runFinished(RunOutcome outcome) override;
    void resetMainWindow();

    void buildLayout();
    void takeCommandLineRecipient();
    void updateCount();
    void showListArea();
    void showListMenu(const QPoint &at);
    // Appends the clients not yet listed, in order.
    void appendRecipients(const QList<Recipient> &recipients);
    void appendRecipient(Recipient recipient);
    void clearList();
    void place(QWidget *widget, int left, int top, int width, int height);

    Services m_services;
    std::optional<Archive> m_archive;
    QElapsedTimer m_sinceRepaint;
    // ListID: the listed letters, index-aligned with ListNomi, each with
    // the equipment row it uses without asking when one was chosen.
    QList<Recipient> m_recipients;

    QFrame *m_frame2 = nullptr;
    QLabel *m_picture4 = nullptr;
    QLabel *m_labelTitolo = nullptr;
    QLabel *m_label5 = nullptr;
    PictureBox *m_picture1 = nullptr;
    QLabel *m_label3 = nullptr;
    QLabel *m_labelFile = nullptr;
    QToolButton *m_command1 = nullptr;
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
    QGroupBox *m_frame1 = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_labelRagSoc = nullptr;
};
