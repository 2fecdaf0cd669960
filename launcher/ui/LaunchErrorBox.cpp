#include "launcher/ui/LaunchErrorBox.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace launcher {

QString ProductSite() {
    return QStringLiteral(TALELOOM_PRODUCT_SITE);
}

void ShowLaunchError() {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                    QStringLiteral("程序文件已经损坏，请去官网重新下载!我们的官网") + ProductSite(),
                    QMessageBox::Ok);
    // Named here: the launcher loads no translation of Qt's own texts.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

} // namespace launcher
