#include "account/ui/PlatformWebPage.h"

#include <QDesktopServices>
#include <QUrl>

namespace account {

PlatformWebPage::PlatformWebPage(QObject* parent) : QWebEnginePage(parent) {}

bool PlatformWebPage::IsPlatformAddress(const QUrl& url) const {
    if (m_origins.isEmpty()) {
        return true;
    }
    const QString origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                        QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                               .toString(QUrl::StripTrailingSlash);
    return m_origins.contains(origin);
}

bool PlatformWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                              bool isMainFrame) {
    if (!isMainFrame) {
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    if (m_filter && m_filter(url)) {
        return false;
    }
    // A link the author follows out of the platform opens where the author
    // browses, not inside the program.
    if (type == NavigationTypeLinkClicked && !IsPlatformAddress(url)) {
        QDesktopServices::openUrl(url);
        return false;
    }
    return true;
}

QWebEnginePage* PlatformWebPage::createWindow(WebWindowType) {
    // New windows are not opened: a page of its own takes the request and
    // hands its first address to this page.
    auto* carrier = new QWebEnginePage(this);
    connect(carrier, &QWebEnginePage::urlChanged, this, [this, carrier](const QUrl& url) {
        if (url.isEmpty()) {
            return;
        }
        if (IsPlatformAddress(url)) {
            setUrl(url);
        } else {
            QDesktopServices::openUrl(url);
        }
        carrier->deleteLater();
    });
    return carrier;
}

void PlatformWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                               const QString& message, int line,
                                               const QString& source) {
    if (!m_silent) {
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }
}

} // namespace account
