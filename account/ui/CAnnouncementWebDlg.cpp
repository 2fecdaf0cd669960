/*
 * Shows an announcement page in a resizable browser window. The page is a PlatformWebPage given
 * the platform origins, and the constructor starts loading the address at once.
 */
#include "account/ui/CAnnouncementWebDlg.h"

#include "account/ui/PlatformWebPage.h"

#include <QVBoxLayout>
#include <QWebEngineView>

namespace account {

CAnnouncementWebDlg::CAnnouncementWebDlg(const QString& address, const QStringList& platformOrigins,
                                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("公告"));
    setSizeGripEnabled(true);
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    m_page = new PlatformWebPage(m_view);
    m_page->SetPlatformOrigins(platformOrigins);
    m_view->setPage(m_page);
    layout->addWidget(m_view);
    m_view->setUrl(QUrl(address));
}

void CAnnouncementWebDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget() != nullptr) {
        // The window centres over the parent's frame each time it is shown. Without a parent, its
        // position is left as Qt placed it.
        move(parentWidget()->frameGeometry().center() - rect().center());
    }
}

} // namespace account
