#pragma once

#include "archive/core/RecipientSelection.h"
#include "merge/core/RunView.h"

#include <QHash>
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
        // Returns every listed client's identifier instead when the user
        // asked to add them all; empty otherwise.
        std::function<QStringList(QWidget *parent)> searchClient;
        // Shows the equipment chooser modally for ClientRecord.ID.
        std::function<void(QWidget *parent)> chooseEquipment;
        // Shows the maintenance-due dialog modally: the due equipment rows
        // the user confirmed, or nothing.
        std::function<std::optional<QList<Recipient>>(QWidget *parent)> findMaintenanceDue;
    };

    static constexpr int SavedHeightTwips = 6555;
    static constexpr int SavedWidthTwips = 8475;

    explicit FormStart(Services services, QWidget *parent = nullptr);
    ~FormStart() override;

    // Start-up up to showing the window. False when no archive could be had:
    // the message has been shown and the program must end.
    bool load(const QStringList &arguments);

    QString CommandLineClientId;
    int SavedHeight = SavedHeightTwips;
    int SavedWidth = SavedWidthTwips;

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
    // From the recipient list's context menu: the clients with equipment
    // due, each with its due row chosen when it has only one.
    void addMaintenanceDue();
    void removeRecipient();
    void toggleListSize();
    void startStep2();
    void startStep3();
    void createPrototype();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void buildLayout();
    void takeCommandLineRecipient();
    void updateCount();
    void showListArea();
    void showListMenu(const QPoint &at);
    // Appends the clients not yet listed, in order.
    void appendRecipients(const QList<Recipient> &recipients);
    void place(QWidget *widget, int left, int top, int width, int height);
    void moveTopTwips(QWidget *widget, int top);
    void moveLeftTwips(QWidget *widget, int left);

    Services m_services;
    QStringList m_listId;
    // The equipment row a listed client's letter uses without asking, by
    // the client's numeric identifier.
    QHash<double, qint64> m_presetEquipment;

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
