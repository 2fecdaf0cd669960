#include "launcher/ui/LaunchErrorBox.h"

#include <QMessageBox>

namespace launcher {

QString ProductSite() {
    return QStringLiteral(TALELOOM_PRODUCT_SITE);
}

void ShowLaunchError() {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                    QStringLiteral("程序文件已经损坏，请去官网重新下载!我们的官网") + ProductSite(),
                    QMessageBox::Ok);
    box.exec();
}

} // namespace launcher
