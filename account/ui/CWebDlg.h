#pragma once

#include <QDialog>
#include <QStringList>

class QWebEngineView;

namespace account {

class PlatformWebPage;

// The program's general web window: a resizable window that only holds the
// browser. Navigate loads an address under a title; OK and Cancel (Esc)
// hide it. Links out of the platform open in the desktop's browser.
class CWebDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWebDlg(QWidget* parent = nullptr);

    // The platform's origins ("http://host:port"): addresses elsewhere open
    // outside the program.
    void SetPlatformOrigins(const QStringList& origins);
    // Loads `address`, sets the window title and, with `show`, centres the
    // window on its parent and shows it (else hides it).
    void Navigate(const QString& address, const QString& title, bool show);
    // Silent mode: the pages' script messages are not reported.
    void SetSilent(bool silent);

    QWebEngineView* View() const { return m_view; }
    PlatformWebPage* Page() const { return m_page; }

    void accept() override { hide(); }
    void reject() override { hide(); }

private:
    QWebEngineView* m_view = nullptr;
    PlatformWebPage* m_page = nullptr;
};

} // namespace account
