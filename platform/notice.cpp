#include "platform/notice.h"

#include <QMessageBox>

namespace korvane::platform {

void MessageBoxNotices::show(QWidget *window, const QString &message)
{
    // Titled with the program's Japanese name, as its main window is.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("コルバーンメタル改"),
                                message, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace korvane::platform
