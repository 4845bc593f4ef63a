#include "platform/save_dialog.h"

#include <QFileDialog>

namespace korvane::platform {

std::optional<QString> QtSaveDialog::askSavePath(QWidget *window, const QString &title,
                                                 const QString &filter,
                                                 const QString &proposedPath)
{
    const QString path = QFileDialog::getSaveFileName(window, title, proposedPath, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace korvane::platform
