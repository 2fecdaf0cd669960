#pragma once

#include "library/BookCloud.h"
#include "library/VersionChoiceDialog.h"
#include "support/ui/MessageBox.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace library {

// The version choice "请选择...": the newest pending local save against the
// server's copy, each with its time, the later one marked "较新". OK needs
// one of "选择本地" and "选择云端".
class CBookListRollBackDlg final : public QDialog, public VersionChoiceDialog {
    Q_OBJECT
public:
    CBookListRollBackDlg(BookCloud& cloud, ui::MessageBox& messages, QWidget* parent = nullptr);

    // VersionChoiceDialog: shows the dialog modally.
    std::optional<VersionChoice> Choose(std::int64_t bookId,
                                        const std::vector<LocalBookFile>& pending) override;

    // Fills the dialog for a book (Choose does this; tests look at it).
    void Prepare(std::int64_t bookId, const std::vector<LocalBookFile>& pending);
    QRadioButton* LocalButton() const { return m_local; }
    QRadioButton* ServerButton() const { return m_server; }
    QLabel* LocalTime() const { return m_localTime; }
    QLabel* ServerTime() const { return m_serverTime; }
    QLabel* LocalMarker() const { return m_localNewer; }
    QLabel* ServerMarker() const { return m_serverNewer; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void OnOk();

    BookCloud& m_cloud;
    ui::MessageBox& m_messages;
    std::vector<LocalBookFile> m_pending;
    VersionChoice m_choice;
    QRadioButton* m_local = nullptr;
    QRadioButton* m_server = nullptr;
    QLabel* m_localTime = nullptr;
    QLabel* m_serverTime = nullptr;
    QLabel* m_localNewer = nullptr;
    QLabel* m_serverNewer = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace library
