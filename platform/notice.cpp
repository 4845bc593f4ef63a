#include "platform/notice.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace korvane::platform {

void MessageBoxNotices::show(QWidget *window, const QString &message)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(),
                                message, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace korvane::platform
