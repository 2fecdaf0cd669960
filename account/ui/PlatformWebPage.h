#pragma once

#include <QStringList>
#include <QWebEnginePage>
#include <functional>

namespace account {

// The page of every browser window of the program. Each navigation is
// examined before it happens: the owner may take it over (the WeChat login
// reads its code from the callback address), addresses outside the
// platform's web servers open in the desktop's browser instead of inside the
// program, and a request for a new window loads in this page.
class PlatformWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit PlatformWebPage(QObject* parent = nullptr);

    // The platform's origins ("http://host:port"); empty: every address stays
    // inside.
    void SetPlatformOrigins(QStringList origins) { m_origins = std::move(origins); }
    // Called before each navigation of the main frame; true when the owner
    // took it over (the page then does not go there).
    void SetNavigationFilter(std::function<bool(const QUrl&)> filter) {
        m_filter = std::move(filter);
    }
    // Whether `url` lies on one of the platform's origins.
    bool IsPlatformAddress(const QUrl& url) const;
    // Silent mode: the pages' script messages are not reported.
    void SetSilent(bool silent) { m_silent = silent; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;

private:
    QStringList m_origins;
    std::function<bool(const QUrl&)> m_filter;
    bool m_silent = false;
};

} // namespace account
