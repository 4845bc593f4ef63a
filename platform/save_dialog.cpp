#include "platform/save_dialog.h"

#include <QFileDialog>

#include <algorithm>

namespace korvane::platform {

QString qtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts[i];
        const QString &pattern = parts[i + 1];
        // Qt reads the patterns from the parentheses of the description.
        entries << (description.contains(QLatin1Char('(') + pattern + QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return entries.join(QStringLiteral(";;"));
}

std::optional<SaveChoice> QtSaveDialog::askSavePath(QWidget *window, const QString &title,
                                                    const QString &filter,
                                                    const QString &proposedPath)
{
    const QString filters = qtFileFilter(filter);
    QString selected;
    // Qt's own dialog: a desktop's native one ignores Qt's translations and
    // would speak English to a Japanese interface.
    const QString path = QFileDialog::getSaveFileName(window, title, proposedPath, filters,
                                                      &selected, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return std::nullopt;
    return SaveChoice{path, int(std::max<qsizetype>(0, filters.split(QStringLiteral(";;")).indexOf(selected)))};
}

} // namespace korvane::platform
