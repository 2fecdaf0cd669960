/*
 * Runs the upgrade download dialog. The constructor builds the notes, bar, status line and single
 * button, then either takes a cached package that passes its check or starts a download. While
 * downloading, a 100 ms timer polls UpgradePackage and updates the bar and status; a finished
 * download is verified, and any failure asks whether to retry. Once m_ready is set, the button
 * verifies the package again and hands its path to the starter. m_ready and m_downloading decide
 * what the button does. reject asks before leaving, and a forced upgrade ends only by quitting.
 */
#include "shell/ui/CUpgradeDlg.h"

#include "editor/ui/QtMessageBox.h"
#include "shell/UpgradeRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace shell {

namespace {

// The progress bar counts bytes up to the package's size.
int BarValue(std::int64_t bytes, std::int64_t size) {
    // Clamps to the bar's range: 150 bytes of a 100-byte package shows 100. A size of 0 or less
    // uses 1 as the maximum, as the range set in the constructor does.
    const std::int64_t clamped =
        std::clamp<std::int64_t>(bytes, 0, std::max<std::int64_t>(size, 1));
    return static_cast<int>(clamped);
}

} // namespace

CUpgradeDlg::CUpgradeDlg(UpgradePackage& package, ui::MessageBox* box, Starter starter,
                         QWidget* parent)
    : QDialog(parent), m_package(package),
      m_ownBox(box == nullptr ? std::make_unique<editor::QtMessageBox>(this) : nullptr),
      m_box(box == nullptr ? *m_ownBox : *box), m_starter(std::move(starter)),
      m_forced(package.Info().force) {
    setModal(true);
    setWindowTitle(m_forced ? QStringLiteral("强制升级") : QStringLiteral("更新"));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("edit1095"));
    m_notes->setReadOnly(true);
    m_notes->setMinimumSize(380, 160);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress1094"));
    m_progress->setTextVisible(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status1096"));
    m_button = new QPushButton(QStringLiteral("开始"), this);
    m_button->setObjectName(QStringLiteral("button1"));
    m_button->setDefault(true);
    m_button->setMinimumWidth(96);
    connect(m_button, &QPushButton::clicked, this, &CUpgradeDlg::OnButton);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &CUpgradeDlg::OnTimer);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_button);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_notes, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    const services::UpgradeInfo& info = m_package.Info();
    m_notes->setPlainText(QString::fromStdString(info.changelog));
    m_status->setText(QStringLiteral("准备下载..."));
    // The maximum is at least 1, so a zero size still gives a usable range.
    m_progress->setRange(0, std::max(info.size, 1));
    m_progress->setValue(0);
    m_button->setText(QStringLiteral("下载"));
    // A package already in the cache is used when it passes the checks; one
    // that does not is deleted and downloaded again.
    if (m_package.CheckCache() == UpgradePackage::Cached::Good) {
        SetReady(QStringLiteral("下载成功"), QStringLiteral("开始升级"));
    } else {
        StartDownload();
    }
    adjustSize();
    if (parent != nullptr) {
        move(parent->geometry().center() - rect().center());
    }
}

CUpgradeDlg::~CUpgradeDlg() = default;

QString CUpgradeDlg::StatusText() const {
    return m_status->text();
}

QString CUpgradeDlg::ButtonText() const {
    return m_button->text();
}

void CUpgradeDlg::SetReady(const QString& status, const QString& button) {
    m_ready = true;
    // Ready: the bar shows full, and the button now starts the package instead of downloading.
    m_progress->setValue(m_progress->maximum());
    m_status->setText(status);
    m_button->setText(button);
    m_button->setEnabled(true);
}

void CUpgradeDlg::StartDownload() {
    // A second start while one runs is ignored, so that only one download runs at a time.
    if (m_downloading) {
        return;
    }
    m_ready = false;
    m_downloading = true;
    m_package.StartDownload();
    m_timer.start();
    m_button->setText(QStringLiteral("下载中..."));
    m_button->setEnabled(false);
}

bool CUpgradeDlg::AskRetry() {
    return m_box.Show("下载升级包失败，是否重试？", "Yarnly编辑器", ui::Icon::Question,
                      ui::Buttons::YesNo) == ui::Answer::Yes;
}

void CUpgradeDlg::OnTimer() {
    const UpgradePackage::Progress progress = m_package.Poll();
    const std::int64_t size = m_package.Info().size;
    switch (progress.kind) {
    case UpgradePackage::Progress::Kind::InProgress: {
        m_progress->setValue(BarValue(progress.received, size));
        // Integer division: 512 of 2048 bytes gives 25. An unknown size (0) shows 0%.
        const std::int64_t percent =
            size > 0 ? std::clamp<std::int64_t>(progress.received * 100 / size, 0, 100) : 0;
        m_status->setText(QString::fromStdString(FormatSize(progress.received) + "/ " +
                                                 FormatSize(size) + "(" + std::to_string(percent) +
                                                 "%)"));
        return;
    }
    case UpgradePackage::Progress::Kind::Finished:
        // Each ending branch clears m_downloading before any retry; otherwise StartDownload would
        // return at once.
        m_timer.stop();
        m_downloading = false;
        // A finished download counts only once it passes Verify; otherwise the author is asked
        // whether to retry.
        if (m_package.Verify()) {
            SetReady(QStringLiteral("下载成功(100%)"), QStringLiteral("安装"));
            return;
        }
        if (AskRetry()) {
            StartDownload();
            return;
        }
        // Declining the retry discards the bad file and resets the bar. The button, with m_ready
        // false, then downloads again.
        m_progress->setValue(0);
        m_package.Discard();
        m_status->setText(QStringLiteral("下载失败"));
        m_button->setText(QStringLiteral("重新下载"));
        m_button->setEnabled(true);
        return;
    case UpgradePackage::Progress::Kind::Failed:
        m_timer.stop();
        m_downloading = false;
        if (AskRetry()) {
            StartDownload();
            return;
        }
        m_button->setText(QStringLiteral("重新下载"));
        m_button->setEnabled(true);
        return;
    // Any other poll result restarts the download without asking.
    case UpgradePackage::Progress::Kind::Other:
        m_timer.stop();
        m_downloading = false;
        StartDownload();
        return;
    }
}

void CUpgradeDlg::OnButton() {
    // Before the package is ready, the button starts the download again.
    if (!m_ready) {
        StartDownload();
        return;
    }
    // Checked again right before it runs: the file may have changed since.
    std::string error;
    if (!m_package.Verify()) {
        m_ready = false;
        m_package.Discard();
        m_progress->setValue(0);
        m_status->setText(QStringLiteral("下载失败"));
        m_button->setText(QStringLiteral("重新下载"));
        return;
    }
    // Without a starter, or when it fails, the dialog stays open and shows the starter's reason.
    // On success, exec() returns kInstalled.
    if (m_starter && m_starter(m_package.PackagePath(), error)) {
        done(kInstalled);
        return;
    }
    m_box.Show("启动升级程序失败，请重试。\n" + error, "Yarnly编辑器", ui::Icon::Error,
               ui::Buttons::Ok);
}

void CUpgradeDlg::reject() {
    // Esc and the close box also come here. For a forced upgrade, Yes ends exec() with kQuit,
    // while No, the preselected answer, keeps the dialog open.
    if (m_forced) {
        if (m_box.Show("当前正在进行强制升级，不能退出！如果想结束程序，请按“是”！", "Yarnly编辑器",
                       ui::Icon::Question, ui::Buttons::YesNo, ui::Answer::No) == ui::Answer::Yes) {
            m_timer.stop();
            done(kQuit);
        }
        return;
    }
    // An optional upgrade asks once: Yes stops the polling and rejects, and No leaves everything
    // running.
    if (m_box.Show("当前正在进行升级更新，是否要退出？", "Yarnly编辑器", ui::Icon::Question,
                   ui::Buttons::YesNo) == ui::Answer::Yes) {
        m_timer.stop();
        QDialog::reject();
    }
}

} // namespace shell
