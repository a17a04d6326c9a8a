#pragma once

#include "merge/core/RunView.h"

#include <QStringList>
#include <QWidget>
#include <functional>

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
// frame of a run. Controls carry their names as object names.
class FormStart : public QWidget, public RunView
{
    Q_OBJECT

public:
    struct Services
    {
        MessageBoxService *messages = nullptr;
        FileChooser *files = nullptr;
        SettingsStore *settings = nullptr;
        Office *office = nullptr;
        // Shows the client search dialog modally; it leaves the chosen
        // client's identifier in ClientRecord.ID (empty when cancelled).
        std::function<void(QWidget *parent)> searchClient;
        // Shows the equipment chooser modally for ClientRecord.ID.
        std::function<void(QWidget *parent)> chooseEquipment;
    };

    explicit FormStart(Services services, QWidget *parent = nullptr);
    ~FormStart() override;

    // Start-up up to showing the window. False when no archive could be had:
    // the message has been shown and the program must end.
    bool load(const QStringList &arguments);

    QString CommandLineClientId;

    // The recipient list, identifiers and display names, index-aligned.
    const QStringList &listId() const { return m_listId; }
    QStringList listNomi() const;
    // A prototype is chosen: LabelFile visible with a caption.
    bool prototypeChosen() const;
    QString prototypePath() const;

    // The generation run drives the window through these.
    void showProgressFrame() override;
    void hideProgressFrame() override;
    void setProgress(int value, int maximum) override;
    void setProgressText(const QString &text) override;
    void resetMainWindow() override;
    void chooseEquipment() override;

    void choosePrototype();
    void addRecipient();
    void removeRecipient();
    void toggleListSize();
    void startStep2();
    void startStep3();
    void createPrototype();

private:
    void buildLayout();
    void takeCommandLineRecipient();
    void updateCount();
    void place(QWidget *widget, int left, int top, int width, int height);

    Services m_services;
    QStringList m_listId;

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
