#pragma once

#include <QDialog>
#include <QStringList>

class QWebEngineView;

namespace account {

class PlatformWebPage;

// The announcement window "公告": resizable, only the browser, opened
// modally on the address the announcement check stored. OK and Cancel (Esc,
// the close box) end it. Links out of the platform open in the desktop's
// browser.
class CAnnouncementWebDlg : public QDialog {
    Q_OBJECT
public:
    CAnnouncementWebDlg(const QString& address, const QStringList& platformOrigins,
                        QWidget* parent = nullptr);

    QWebEngineView* View() const { return m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWebEngineView* m_view = nullptr;
    PlatformWebPage* m_page = nullptr;
};

} // namespace account
