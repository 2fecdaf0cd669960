/*
 * Wraps one QWebEngineView whose page is a PlatformWebPage, and forwards the origin and silence
 * settings to that page.
 */
#include "account/ui/CWebDlg.h"

#include "account/ui/PlatformWebPage.h"

#include <QVBoxLayout>
#include <QWebEngineView>

namespace account {

CWebDlg::CWebDlg(QWidget* parent) : QDialog(parent) {
    setSizeGripEnabled(true);
    resize(900, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    // The page is parented to the view, so it is destroyed with it.
    m_page = new PlatformWebPage(m_view);
    m_view->setPage(m_page);
    layout->addWidget(m_view);
}

void CWebDlg::SetPlatformOrigins(const QStringList& origins) {
    m_page->SetPlatformOrigins(origins);
}

void CWebDlg::SetSilent(bool silent) {
    m_page->SetSilent(silent);
}

void CWebDlg::Navigate(const QString& address, const QString& title, bool show) {
    m_view->setUrl(QUrl(address));
    setWindowTitle(title);
    if (!show) {
        hide();
        return;
    }
    if (parentWidget() != nullptr) {
        // Aligns the dialog's centre with the parent's frame centre. At the starting 900 by 640
        // size, the top-left lands about 450 and 320 pixels up and left of that centre.
        move(parentWidget()->frameGeometry().center() - rect().center());
    }
    QDialog::show();
    raise();
}

} // namespace account
